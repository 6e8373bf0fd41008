// The real program started as a process: a second start without "multi" ends at once and
// shows nothing, "multi" lets it run, and SIGTERM closes it cleanly with its window position
// written.
#include "IniFile.h"
#include "ProperCase.h"
#include "TempDir.h"
#include "Version.h"
#include "fmMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {
bool waitFor(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < milliseconds)
        QThread::msleep(20);
    return done();
}

std::unique_ptr<QProcess> start(const TestFolder& home, const QStringList& arguments,
                                const QString& screenshotDir = {}) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MIXORA_HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!screenshotDir.isEmpty())
        env.insert(QStringLiteral("MIXORA_SCREENSHOT_DIR"), screenshotDir);
    p->setProcessEnvironment(env);
    p->start(QStringLiteral(MIXORA_PROGRAM), arguments);
    EXPECT_TRUE(p->waitForStarted(10000));
    return p;
}

bool endsCleanly(QProcess& p) {
    ::kill(pid_t(p.processId()), SIGTERM);
    return p.waitForFinished(15000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Started with a pictures folder, the program shows its main window, takes its picture,
// closes and says so; a program that cannot start ends without that line.
bool showsItsWindow(QProcess& p) {
    return p.waitForFinished(90000) && p.exitStatus() == QProcess::NormalExit &&
           p.exitCode() == 0 && p.readAllStandardOutput().contains("window shown: ");
}

// The full load at the first activation drops fade curve keys stored without a layout version:
// their absence tells that the program has come up completely.
// The decks play on "no sound" (device 0): a test machine may have no sound card, and a card
// asked for and missing is logged.
const QByteArray kSettings = "[Interface]\nLanguage=1\nDarkColors=0\nCheckVersion=0\n"
                             "WinLeft=11\nWinTop=12\nWinWidth=801\nWinHeight=601\n"
                             "[Version]\nWhatsNew=" MIXORA_VERSION "\n[Output]\nFadeBezier1X=30\n"
                             "LeftDevice=0\nRightDevice=0\n";

bool comeUp(const TestFolder& home) {
    return waitFor(
        [&] {
            IniFile ini(home.file(QStringLiteral("mixora.ini")));
            return ini.ValueExists(QStringLiteral("Output"),
                                   QStringLiteral("UseMutipleSoundCardConfigs")) &&
                   !ini.ValueExists(QStringLiteral("Output"), QStringLiteral("FadeBezier1X"));
        },
        20000);
}
} // namespace

TEST(Program, ASecondStartWithoutMultiEndsAtOnceAndShowsNothing) {
    TestFolder home;
    home.write(QStringLiteral("mixora.ini"), kSettings);
    auto first = start(home, {});
    ASSERT_TRUE(comeUp(home)) << first->readAllStandardError().constData();

    const QString pictures = home.file(QStringLiteral("second"));
    auto second = start(home, {}, pictures);
    ASSERT_TRUE(second->waitForFinished(15000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(second->readAllStandardOutput().isEmpty()) << "no splash screen, no window";
    EXPECT_FALSE(QDir(pictures).exists());
    EXPECT_EQ(first->state(), QProcess::Running);

    // "multi" in any case lets another one run beside it: it shows its window (and, asked for
    // pictures, closes it again by itself).
    auto multi = start(home, {QStringLiteral("MULTI")}, home.file(QStringLiteral("multi")));
    EXPECT_TRUE(showsItsWindow(*multi)) << multi->readAllStandardError().constData();
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_TRUE(endsCleanly(*first)) << first->readAllStandardError().constData();
    // The second instance shares the database with the first, so it cannot pack or re-index
    // it: that is logged as an unhandled error and the start goes on. Nothing else is logged.
    const QStringList errors = QString::fromUtf8(home.read(QStringLiteral("MP3Error.Log")))
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral(
        "Niet afgehandelde EDatabase fout : The table MP3 cannot be opened exclusively")))
        << errors[0].toStdString();
}

TEST(Program, SigtermClosesWithoutAQuestionAndWritesTheWindowPlace) {
    TestFolder home;
    home.write(QStringLiteral("mixora.ini"), kSettings);
    {
        // The stored place is taken over and written back, not the design's.
        IniFile ini(home.file(QStringLiteral("mixora.ini")));
        ini.DeleteKey(QStringLiteral("Interface"), QStringLiteral("WinHeight"));
        ASSERT_TRUE(ini.UpdateFile());
    }
    auto p = start(home, {});
    ASSERT_TRUE(comeUp(home)) << p->readAllStandardError().constData();
    // The proper-case list was missing: the start wrote it with the defaults.
    EXPECT_EQ(ParseProperTags(QString::fromUtf8(home.read(QStringLiteral("ProperTags.txt")))),
              DefaultProperTags());
    ASSERT_TRUE(endsCleanly(*p)) << p->readAllStandardError().constData();
    IniFile ini(home.file(QStringLiteral("mixora.ini")));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Interface"), QStringLiteral("WinWidth"), 0), 801);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Interface"), QStringLiteral("WinHeight"), 0),
              TfrmMain::DesignGeometry().height());
    // Nothing was asked: the action log holds what an unanswerable dialog would have shown.
    EXPECT_TRUE(home.read(QStringLiteral("MP3Actions.Log")).isEmpty())
        << home.read(QStringLiteral("MP3Actions.Log")).constData();

    // The lock went with the process: the next start comes up.
    auto next = start(home, {}, home.file(QStringLiteral("next")));
    EXPECT_TRUE(showsItsWindow(*next)) << next->readAllStandardError().constData();
}
