// Files dropped on the main window from the file manager: counted, the playlist question,
// imported one per turn of the event loop, and Escape.
#include "AudioFixtures.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "Version.h"
#include "WaitFor.h"
#include "fmMain.h"
#include "uDataUnit.h"
#include "uImport.h"
#include "uMainSettings.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

const QByteArray kAnswered =
    "[Interface]\nLanguage=1\nDarkColors=0\nWinLeft=50\nWinTop=60\n"
    "WinWidth=700\nWinHeight=500\n[Version]\nWhatsNew=" MIXORA_VERSION "\n";

QStringList MakeSongs(const TestFolder& dir, int count) {
    QString error;
    const QString mp3 = AudioFixtures::cachedFixture(
        "drop", AudioFixtures::Encoding::Mp3, [] { return AudioFixtures::tone(1.0, 440.0); },
        &error);
    EXPECT_FALSE(mp3.isEmpty()) << error.toStdString();
    QDir().mkpath(dir.file("drop"));
    QStringList songs;
    for (int i = 0; i < count; ++i) {
        const QString song =
            dir.file(QStringLiteral("drop/Artist %1 - Title.mp3").arg(i, 2, 10, QLatin1Char('0')));
        QFile::copy(mp3, song);
        const struct timespec old[2] = {{1500000000, 0}, {1500000000, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(song).constData(), old, 0);
        songs << song;
    }
    return songs;
}

// A main window on its own program folder, its questions answered by script.
struct DropWindow {
    TestFolder dir;
    ScriptedDialogs dialogs;
    // The settings file is there before the window reads it.
    QString settings = dir.write("mixora.ini", kAnswered);
    TfrmMain frm{settings};
};

void Drop(QWidget* window, const QStringList& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
}

TEST(DropImport, AFolderDroppedOnTheWindowWithThePlaylistQuestion) {
    DropWindow w;
    TestFolder& dir = w.dir;
    ScriptedDialogs& dialogs = w.dialogs;
    TfrmMain& frm = w.frm;
    MakeSongs(dir, 3);
    frm.CurrentPlayListID = "5";
    dialogs.answer(true);
    Drop(&frm, {dir.file("drop")});
    ASSERT_TRUE(
        WaitFor([&] { return frm.SongImport()->Maximum() == 3 && !frm.SongImport()->Running; }));
    EXPECT_TRUE(dialogs.shown.contains("question: Add records to current playlist?"));
    EXPECT_EQ(frm.DataSet()->Count("Select * from MP3"), 3);
    EXPECT_EQ(frm.DataSet()->Count("Select * from PlayList where PlayListID = '5'"), 3);
}

TEST(DropImport, EscapeStopsAfterTheCurrentFile) {
    DropWindow w;
    TestFolder& dir = w.dir;
    ScriptedDialogs& dialogs = w.dialogs;
    TfrmMain& frm = w.frm;
    const QStringList songs = MakeSongs(dir, 12);
    // One file per turn of the event loop, so Escape comes between two files.
    frm.SongImport()->BatchFiles = 1;
    Drop(&frm, songs);
    ASSERT_TRUE(WaitFor([&] { return frm.SongImport()->Position() >= 1; }));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&frm, &escape);
    const int done = frm.SongImport()->Position();
    EXPECT_FALSE(frm.SongImport()->Running);
    // The import's next turn ends it instead of reading a file.
    auto* timer = frm.findChild<QTimer*>("tmrImport");
    ASSERT_TRUE(timer);
    ASSERT_TRUE(WaitFor([timer] { return !timer->isActive(); }));
    EXPECT_EQ(frm.SongImport()->Position(), done);
    EXPECT_EQ(frm.DataSet()->Count("Select * from MP3"), done) << "the songs so far are kept";
    EXPECT_TRUE(dialogs.shown.isEmpty()) << "no playlist selected, no question";
}

TEST(DropImport, AutoImportTakesTheFolderUnderTheProgramFolder) {
    DropWindow w;
    TestFolder& dir = w.dir;
    ScriptedDialogs& dialogs = w.dialogs;
    TfrmMain& frm = w.frm;
    MakeSongs(dir, 2);
    QAction* action = frm.findChild<QAction*>("actAutoImport");
    ASSERT_TRUE(action);
    // Not set: nothing happens.
    action->trigger();
    EXPECT_FALSE(frm.SongImport()->Running);
    ASSERT_TRUE(frm.MainSettings().Settings().SetValue("AutoImportDir", "drop"));
    frm.CurrentPlayListID = "5";
    action->trigger();
    EXPECT_TRUE(frm.SongImport()->AutoImportRunning);
    ASSERT_TRUE(WaitFor(
        [&] { return !frm.SongImport()->Running && !frm.SongImport()->AutoImportRunning; }));
    EXPECT_EQ(frm.statusBar()->currentMessage(), QStringLiteral("Auto Import done"));
    EXPECT_EQ(frm.DataSet()->Count("Select * from MP3"), 2);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << "an automatic import asks nothing";
}

} // namespace

TEST(DropImport, ClosingTheWindowEndsARunningImportKeepingTheSongsSoFar) {
    DropWindow w;
    TfrmMain& frm = w.frm;
    const QStringList songs = MakeSongs(w.dir, 12);
    // Held (as the mixer holds it during a fade) until the test has taken one file in, so
    // the import is surely still running when the window closes.
    frm.SongImport()->Paused = true;
    Drop(&frm, songs);
    ASSERT_TRUE(WaitFor([&] { return frm.SongImport()->Running; }));
    ASSERT_EQ(frm.SongImport()->Position(), 0);
    // The window's own steps are held while the test takes its one (a statement's wait may
    // serve events).
    auto* timer = frm.findChild<QTimer*>("tmrImport");
    ASSERT_TRUE(timer);
    timer->stop();
    frm.SongImport()->Paused = false;
    ASSERT_TRUE(frm.SongImport()->Step());
    ASSERT_EQ(frm.SongImport()->Position(), 1);
    timer->start();
    frm.CloseWithoutQuestion();
    EXPECT_FALSE(frm.SongImport()->Running);
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(frm.SongImport()->Position(), 1);
    EXPECT_EQ(frm.DataSet()->Count("Select * from MP3"), 1) << "the song so far is kept";
}
