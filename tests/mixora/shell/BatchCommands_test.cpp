// The batch commands on a real library in a real main window: "Scan filename for artist and
// title info" and "Re-Read MP3 info into database" through the apply dialog and their walks,
// and "Import info from Mixora playlist", each checked on the rows of the song table.
#include "AudioFixtures.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "Version.h"
#include "WaitFor.h"
#include "WidgetEvents.h"
#include "fmImportExport.h"
#include "fmMain.h"
#include "fmToepassen.h"
#include "uBatchCommands.h"
#include "uDataUnit.h"
#include "uImport.h"
#include "uSongGridPanel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Settings with English and a fixed window geometry, and with WhatsNew set to the running version.
const QByteArray kSettings =
    "[Interface]\nLanguage=1\nDarkColors=0\nWinLeft=50\nWinTop=60\n"
    "WinWidth=700\nWinHeight=500\n[Version]\nWhatsNew=" MIXORA_VERSION "\n";

// A main window on its own program folder with three imported songs named "Artist N - Title N".
struct BatchWindow {
    TestFolder dir;
    ScriptedDialogs dialogs;
    // This relies on member order: dir is built before settings is written into it, and frm is
    // built from settings. Moving these members would hand the window a path in a folder not yet
    // made.
    QString settings = dir.write("mixora.ini", kSettings);
    TfrmMain frm{settings};
    QStringList files;

    BatchWindow() {
        QString error;
        // A one-second tone is encoded once as MP3 and cached. An empty path means the encoding
        // failed, and the reason is then in error.
        const QString mp3 = AudioFixtures::cachedFixture(
            "batch", AudioFixtures::Encoding::Mp3, [] { return AudioFixtures::tone(1.0, 440.0); },
            &error);
        EXPECT_FALSE(mp3.isEmpty()) << error.toStdString();
        QDir().mkpath(dir.file("songs"));
        for (int i = 1; i <= 3; ++i) {
            // The "Artist N - Title N" names give the filename scan something to split into artist
            // and title.
            const QString song = dir.file(QStringLiteral("songs/Artist %1 - Title %1.mp3").arg(i));
            QFile::copy(mp3, song);
            // Sets both the access and the modification time of each copy to the same fixed past
            // time, with zero nanoseconds.
            const struct timespec old[2] = {{1500000000, 0}, {1500000000, 0}};
            ::utimensat(AT_FDCWD, QFile::encodeName(song).constData(), old, 0);
            files << song;
        }
        TSongImport& import = *frm.SongImport();
        import.Start(files);
        // Steps the import to completion on this thread. The loop ends when StepBatch returns
        // false.
        while (import.StepBatch()) {
        }
        EXPECT_EQ(import.Added, 3);
        // Every row made different from its file.
        EXPECT_TRUE(frm.ExecuteSQL("Update MP3 set Artist = 'Changed', Title = 'Changed', "
                                   "Year = '1900'",
                                   true, true));
        Grid().RefreshSongGrid();
    }
    TSongGridPanel& Grid() { return *frm.SongGrid(); }
    TBatchCommands& Batch() { return *frm.BatchCommands(); }
    // Grid row of a song file (the grid is sorted by artist, then file order is kept).
    int GridRowOf(const QString& file) {
        // A negative row means the file is not in the grid, which the tests rule out with
        // ASSERT_GE.
        return Grid().Model().FindRow(QStringLiteral("Filename"), file);
    }
    QString Field(const QString& column, const QString& file) {
        TAdsQuery q(&frm.DataSet()->AdsConnection);
        q.SetSQL("Select " + column + " from MP3 where Filename = :f");
        q.ParamByName("f").SetAsString(file);
        q.Open();
        return q.Eof() ? QStringLiteral("<none>") : q.Field(0).AsString();
    }
    // Batch commands run asynchronously; this blocks until the walk reports it is no longer busy.
    void WaitUntilDone() {
        ASSERT_TRUE(WaitFor([this] { return !Batch().Busy(); }));
    }
};

TEST(BatchCommands, ScanFileNameOnTheSelectionThenOnAllRecords) {
    BatchWindow w;
    QTableView* grid = w.Grid().PlayListGrid();
    const int first = w.GridRowOf(w.files[0]);
    const int third = w.GridRowOf(w.files[2]);
    ASSERT_GE(first, 0);
    ASSERT_GE(third, 0);
    // Select together with Rows adds whole rows without clearing earlier ones, leaving the first
    // and third songs selected and the second not.
    for (int row : {first, third})
        grid->selectionModel()->select(w.Grid().Model().index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The handler is registered before the action fires, so it is in place when the apply dialog
    // opens.
    OnDialog<TfrmToepassen>([](TfrmToepassen* d) {
        EXPECT_EQ(d->Caption(), QStringLiteral("Scan filenaam form artist and title?"));
        d->SelectionButton()->click();
    });
    w.frm.findChild<QAction*>("actScanFileName")->trigger();
    w.WaitUntilDone();
    EXPECT_EQ(w.Field("Artist", w.files[0]), QStringLiteral("Artist 1"));
    EXPECT_EQ(w.Field("Title", w.files[0]), QStringLiteral("Title 1"));
    EXPECT_EQ(w.Field("Artist", w.files[2]), QStringLiteral("Artist 3"));
    EXPECT_EQ(w.Field("Artist", w.files[1]), QStringLiteral("Changed")) << "not selected";
    EXPECT_EQ(w.Batch().InfoPane()->text(), QStringLiteral("Done/Skipped/Total (2/0/2)"));
    EXPECT_TRUE(w.dialogs.shown.isEmpty()) << "this command asks no confirmation";
    // A run on the selection is expected to clear the selection afterwards.
    EXPECT_TRUE(grid->selectionModel()->selectedRows().isEmpty());

    OnDialog<TfrmToepassen>([](TfrmToepassen* d) { d->AllRecordsButton()->click(); });
    w.frm.findChild<QAction*>("actScanFileName")->trigger();
    w.WaitUntilDone();
    EXPECT_EQ(w.Field("Artist", w.files[1]), QStringLiteral("Artist 2"));
    // The scan writes artist and title only, so the year set in the constructor survives.
    EXPECT_EQ(w.Field("Year", w.files[1]), QStringLiteral("1900"));
    // A run over all records is marked with a leading "* " in the info pane; the selection run was
    // not.
    EXPECT_EQ(w.Batch().InfoPane()->text(), QStringLiteral("* Done/Skipped/Total (3/0/3)"));

    // Cancel in the apply dialog changes nothing.
    ASSERT_TRUE(w.frm.ExecuteSQL("Update MP3 set Artist = 'Changed'", true, true));
    OnDialog<TfrmToepassen>([](TfrmToepassen* d) { d->CancelButton()->click(); });
    w.frm.findChild<QAction*>("actScanFileName")->trigger();
    // Cancel returns without starting a walk, so no wait is needed before checking the row.
    EXPECT_FALSE(w.Batch().Busy());
    EXPECT_EQ(w.Field("Artist", w.files[0]), QStringLiteral("Changed"));
}

TEST(BatchCommands, ReReadTagsOnTheCurrentRowWithTheFieldChoice) {
    BatchWindow w;
    QTableView* grid = w.Grid().PlayListGrid();
    const int second = w.GridRowOf(w.files[1]);
    ASSERT_GE(second, 0);
    // The second song becomes the current row with nothing selected, so "selection" here means
    // just that row.
    grid->setCurrentIndex(w.Grid().Model().index(second, 0));
    grid->clearSelection();
    // Only "Artist" ticked: the title and the year keep what the library holds.
    OnDialog<TfrmImportExport>([](TfrmImportExport* d) {
        // Unticks every field and then ticks box 1 alone; by the test's expectations that is
        // Artist.
        d->SelectAll(false);
        d->Boxes()[1]->setChecked(true);
        // Registered inside the field-choice handler, so the apply dialog's handler exists once OK
        // in the field choice leads to it.
        OnDialog<TfrmToepassen>([](TfrmToepassen* a) {
            EXPECT_EQ(a->Caption(), QStringLiteral("Read MP3 tags into database?"));
            a->SelectionButton()->click();
        });
        d->OkButton()->click();
    });
    // Queues a yes for the confirmation question that the command asks before touching records.
    w.dialogs.answer(true); // "Are you sure!!!"
    w.frm.findChild<QAction*>("actReReadTags")->trigger();
    w.WaitUntilDone();
    ASSERT_EQ(w.dialogs.shown.size(), 1);
    EXPECT_EQ(w.dialogs.shown[0],
              QStringLiteral("question: This action is being performed on multiple records\r\n"
                             "Are you sure!!!\r\nRead MP3 tags into database?"));
    EXPECT_EQ(w.Field("Artist", w.files[1]), QStringLiteral("Artist 2"));
    EXPECT_EQ(w.Field("Title", w.files[1]), QStringLiteral("Changed"));
    EXPECT_EQ(w.Field("Year", w.files[1]), QStringLiteral("1900"));
    EXPECT_EQ(w.Field("Artist", w.files[0]), QStringLiteral("Changed")) << "not the current row";
    EXPECT_TRUE(w.Batch().InfoPane()->text().isEmpty()) << "one row shows no count";

    // Cancel in the field choice ends the command before the apply dialog.
    OnDialog<TfrmImportExport>([](TfrmImportExport* d) { d->CancelButton()->click(); });
    w.frm.findChild<QAction*>("actReReadTags")->trigger();
    EXPECT_FALSE(w.Batch().Busy());
    EXPECT_EQ(w.Field("Artist", w.files[0]), QStringLiteral("Changed"));
}

TEST(BatchCommands, ImportInfoFromAPlaylistFile) {
    BatchWindow w;
    const QString guid = w.Field("MP3GUID", w.files[0]);
    // The first line is for song 1's identity; the second has no valid identity. Song 2 staying
    // "Changed" shows that line matched nothing.
    const QString list =
        w.dir.write("info.MXRPLY",
                    (guid + ",Info Artist,Info Title,x,100,200000,1,-1,-1,-1,128,House,1999\r\n" +
                     "not a song,Evil,Evil\n")
                        .toUtf8());
    w.Batch().ChoosePlaylistFile = [list] { return list; };
    w.dialogs.answer(true); // "Import MP3 info from Mixora playlist file?"
    OnDialog<TfrmImportExport>([](TfrmImportExport* d) {
        EXPECT_TRUE(d->Boxes()[8]->isChecked()) << "all ten are ticked at start";
        // With the title unticked, the playlist's "Info Title" must not reach the row.
        d->Boxes()[2]->setChecked(false); // not the title
        d->OkButton()->click();
    });
    w.frm.findChild<QAction*>("actImportInfo")->trigger();
    w.WaitUntilDone();
    EXPECT_EQ(w.dialogs.shown.value(0),
              QStringLiteral("question: Import MP3 info from Mixora playlist file?"));
    EXPECT_EQ(w.Field("Artist", w.files[0]), QStringLiteral("Info Artist"));
    EXPECT_EQ(w.Field("Title", w.files[0]), QStringLiteral("Changed"));
    EXPECT_EQ(w.Field("Fade1", w.files[0]), QStringLiteral("200000"));
    EXPECT_EQ(w.Field("Genre", w.files[0]), QStringLiteral("House"));
    EXPECT_EQ(w.Field("Year", w.files[0]), QStringLiteral("1999"));
    EXPECT_EQ(w.Field("Artist", w.files[1]), QStringLiteral("Changed"));

    // A file that is not there.
    w.Batch().ChoosePlaylistFile = [&w] { return w.dir.file("gone.MXRPLY"); };
    w.dialogs.answer(true);
    OnDialog<TfrmImportExport>([](TfrmImportExport* d) { d->OkButton()->click(); });
    w.frm.findChild<QAction*>("actImportInfo")->trigger();
    // Index 2: each run asked its confirmation question first (indexes 0 and 1), then the missing
    // file was reported.
    EXPECT_EQ(w.dialogs.shown.value(2),
              QStringLiteral("message: File not found [%1]").arg(w.dir.file("gone.MXRPLY")));
}

} // namespace
