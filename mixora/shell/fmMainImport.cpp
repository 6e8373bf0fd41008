// The main window's part of the song import: drops from the file manager, the automatic
// import folder, Escape, and the import's steps between the window's events.
#include "ProgramFolder.h"
#include "fmMain.h"
#include "uDialogs.h"
#include "uImport.h"
#include "uLog.h"
#include "uMainSettings.h"
#include "uSongGridPanel.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

namespace {

QStringList LocalPaths(const QMimeData* data) {
    QStringList paths;
    if (!data)
        return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    return paths;
}

// The built-in lists (All, Auto genre, Off-Line, Deleted) take no songs by hand.
bool PlayListTakesSongs(const QString& id) {
    return !id.isEmpty() && id != QLatin1String("997") && id != QLatin1String("995") &&
           id != QLatin1String("996") && id != QLatin1String("998");
}

} // namespace

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
    if (!LocalPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event) {
    const QStringList paths = LocalPaths(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    // The drop's own handling waits until the file manager has its answer.
    QTimer::singleShot(0, this, [this, paths] { ImportDroppedFiles(paths); });
}

void TfrmMain::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && FImport && FImport->Running) {
        FImport->Running = false;
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TfrmMain::ImportDroppedFiles(const QStringList& paths) {
    if (!FImport || FImport->Running || (FDataSet && FDataSet->Busy()) ||
        (FSqlExecutor && FSqlExecutor->Running()))
        return;
    FImport->AutoImportRunning = false;
    FImport->WriteImmediately = FMainSettings->Settings().Bool(QStringLiteral("DirectSave"));
    FImport->Start(paths);
    if (!paths.isEmpty() && PlayListTakesSongs(CurrentPlayListID)) {
        FImport->AddToPlayList = AskYesNo(QStringLiteral("Add records to current playlist?"));
        FImport->PlayListID = CurrentPlayListID;
    }
    StartImport();
}

void TfrmMain::AutoImport() {
    if (!FImport || FImport->Running)
        return;
    QString folder = FMainSettings->Settings().Str(QStringLiteral("AutoImportDir"));
    if (folder.isEmpty())
        return;
    if (!QFileInfo(folder).isDir())
        folder = QDir(ProgramFolder()).filePath(folder);
    if (!QFileInfo(folder).isDir())
        return;
    statusBar()->showMessage(QStringLiteral("Auto Import start"));
    FImport->AutoImportRunning = true;
    FImport->WriteImmediately = FMainSettings->Settings().Bool(QStringLiteral("DirectSave"));
    FImport->Start({folder});
    StartImport();
}

void TfrmMain::StartImport() {
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    if (!FImportProgress) {
        FImportProgress = new QProgressBar(this);
        FImportProgress->setObjectName(QStringLiteral("pbImport"));
        statusBar()->addPermanentWidget(FImportProgress);
    }
    FImportProgress->setRange(0, FImport->Maximum());
    FImportProgress->setValue(0);
    FImportProgress->show();
    FImport->OnStatus = [this](const QString& text) { statusBar()->showMessage(text); };
    FImport->OnProgress = [this](int position, int maximum) {
        FImportProgress->setRange(0, maximum);
        FImportProgress->setValue(position);
    };
    if (!FImportTimer) {
        // A short batch of files per turn of the event loop: the window, the decks and Escape
        // are served between two batches.
        FImportTimer = new QTimer(this);
        FImportTimer->setObjectName(QStringLiteral("tmrImport"));
        FImportTimer->setInterval(0);
        connect(FImportTimer, &QTimer::timeout, this, [this] { ImportStep(); });
    }
    FImportTimer->start();
}

void TfrmMain::ImportStep() {
    // A statement of the window's own that waits for its worker lets events run, this turn
    // among them: the import waits for the next one.
    if (FSqlExecutor && FSqlExecutor->Running())
        return;
    try {
        if (FImport->StepBatch())
            return;
    } catch (const std::exception& e) {
        TryLogError(QStringLiteral("Import : ") + QString::fromLocal8Bit(e.what()));
    }
    ImportFinished();
}

void TfrmMain::ImportFinished() {
    FImportTimer->stop();
    FImport->End();
    FImportProgress->reset();
    FImportProgress->hide();
    if (FImport->AutoImportRunning) {
        FImport->AutoImportRunning = false;
        statusBar()->showMessage(QStringLiteral("Auto Import done"));
    }
    // The search index takes the new songs in now, and the statistics follow a library that
    // grew by more than a tenth, so the first keystroke afterwards is as quick as after a start.
    if (FImport->Added > 0 && FDataSet)
        FDataSet->AfterManyChanges();
    if (FSongGrid) {
        FSongGrid->RefreshSongGrid();
        FSongGrid->UpdateSongCount();
    }
    QGuiApplication::restoreOverrideCursor();
}
