#include "uProgramStart.h"

#include "IniFile.h"
#include "ProgramFolder.h"
#include "ProperCase.h"
#include "Version.h"
#include "fmMain.h"
#include "fmSplash.h"
#include "uCanIDlg.h"
#include "uErrorHandler.h"
#include "uImportCommand.h"
#include "uSignalWatch.h"
#include "uSingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {
// The picture of a window as the screen shows it; the widget's own rendering where the
// platform cannot read the screen.
QPixmap windowPicture(QWidget* window) {
    QPixmap picture;
    if (QScreen* screen = window->screen())
        picture = screen->grabWindow(window->winId());
    if (picture.isNull())
        picture = window->grab();
    return picture;
}

void printLine(const QString& text) {
    std::fprintf(stdout, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
}
} // namespace

int RunMixora(int argc, char** argv) {
    // The import from a terminal needs no window.
    if (IsImportCommand(argc, argv))
        return RunImportCommand(argc, argv);
    TMixoraApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Mixora"));
    app.setApplicationVersion(QStringLiteral(MIXORA_VERSION));

    // One instance per program folder unless "multi" is given.
    const QString folder = ProgramFolder();
    std::unique_ptr<TSingleInstance> guard;
    if (!AllowsSeveralInstances(app.arguments())) {
        guard = std::make_unique<TSingleInstance>(
            FindFileNoCase(folder, QStringLiteral("mixora.lock")));
        if (!guard->Acquire())
            return 0;
    }

    // The proper-case list is read once, before any window exists; a missing file is
    // written with the defaults.
    LoadProperTags();

    const QString screenshotDir = qEnvironmentVariable("MIXORA_SCREENSHOT_DIR");
    // Without a screen nobody can answer a dialog: questions then take their default answer
    // and messages go to the action log.
    TCanIDialogs dialogs;
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        InstallUserDialogs(&dialogs);

    QPointer<TfrmMain> frmMain;
    bool stopRequested = false;
    TSignalWatch signalWatch;
    QObject::connect(&signalWatch, &TSignalWatch::Received, &app, [&](int) {
        stopRequested = true;
        if (frmMain)
            frmMain->CloseWithoutQuestion();
        QCoreApplication::quit();
    });

    // The splash screen; its address comes from the settings file as it is now.
    // Named after the program file, "mixora.ini" unless the program was renamed.
    const QString settingsFile =
        ProgramSettingsFile(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    const QString webSite =
        IniFile(settingsFile).ReadString(QStringLiteral("Version"), QStringLiteral("WebSite"));
    auto* splash = new TfrmSplash(QStringLiteral(MIXORA_VERSION), webSite, MIXORA_PRERELEASE != 0);
    splash->show();
    QCoreApplication::processEvents();

    splash->SetProgress(QStringLiteral("Initialize Application"));
    app.setQuitOnLastWindowClosed(true);

    splash->SetProgress(QStringLiteral("Initialize Main form"));
    // The splash screen goes after start-up; progress reported later is not shown.
    frmMain =
        new TfrmMain(settingsFile, [shown = QPointer<TfrmSplash>(splash)](const QString& text) {
            if (shown)
                shown->SetProgress(text);
        });

    // The splash screen stays until its timer has fired.
    while (!splash->CanClose() && !stopRequested) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    if (!screenshotDir.isEmpty()) {
        QDir().mkpath(screenshotDir);
        windowPicture(splash).save(screenshotDir + QStringLiteral("/splash.png"));
        printLine(QStringLiteral("splash shown: ") + splash->Progress() +
                  QStringLiteral(" after ") + QString::number(splash->ShownMilliseconds()) +
                  QStringLiteral(" ms"));
    }
    splash->close();
    delete splash;

    int result = 0;
    if (!stopRequested) {
        frmMain->show();
        frmMain->raise();
        frmMain->activateWindow();
        if (!screenshotDir.isEmpty()) {
            QObject::connect(frmMain, &TfrmMain::FirstActivationFinished, frmMain, [&] {
                // Let the window paint itself before its picture is taken.
                QTimer::singleShot(700, frmMain, [&] {
                    windowPicture(frmMain).save(screenshotDir + QStringLiteral("/main.png"));
                    printLine(QStringLiteral("window shown: ") + frmMain->windowTitle() +
                              (frmMain->isVisible() ? QStringLiteral(" (visible)")
                                                    : QStringLiteral(" (hidden)")));
                    printLine(QStringLiteral("language: ") + frmMain->Language().Code());
                    frmMain->close();
                });
            });
            // A window that never becomes active never runs its first activation.
            QTimer::singleShot(20000, frmMain, [&] {
                if (frmMain->FirstActivationDone())
                    return;
                printLine(QStringLiteral("window not activated"));
                QCoreApplication::exit(1);
            });
        }
        result = app.exec();
    }
    delete frmMain;
    InstallUserDialogs(nullptr);
    return result; // the guard releases the lock
}
