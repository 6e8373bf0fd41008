// The main window's play formats: loaded when the window is made, the editor shown from the View
// menu and hidden again, and the formats written at exit only when something changed.
#include "IniFile.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "fmMain.h"
#include "fmPlayFormatEditor.h"
#include "uPlayformat.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

namespace {
const QByteArray kFormats = "[Playformat]\nPlayformat0=Dag|0:00:00|0:00:00||0|0|0||1899/12/30|"
                            "1899/12/30|^a|Pop^b|Rock\n";

// Reads the Playformat section back as "key=value" strings, one per entry, through a fresh
// IniFile, so only what reached the disk is seen.
QStringList playformatLines(const TestFolder& dir) {
    IniFile ini(dir.file(QStringLiteral("mixora.ini")));
    return ini.ReadSectionValues(QStringLiteral("Playformat"));
}
} // namespace

// Two windows are built in turn on one folder. The first only reads, shows and cancels, so its
// exit must leave the Playformat line exactly as kFormats wrote it, which is kFormats less its
// 13-character header "[Playformat]\n". The second inserts a format, so its exit must write both
// lines.
TEST(MainPlayformat, LoadedShownAndSavedOnlyWhenChanged) {
    TestFolder dir;
    ScriptedDialogs dialogs;
    dir.write(QStringLiteral("mixora.ini"), kFormats);
    {
        // The formats are read from this file while the window is built, so the count and the
        // unmodified flag can be checked before anything is shown.
        TfrmMain frm(dir.file(QStringLiteral("mixora.ini")));
        ASSERT_EQ(frm.Playformats().Formats.size(), 1u);
        EXPECT_FALSE(frm.Playformats().Modified);
        QAction* action = frm.PlayformatAction();
        ASSERT_TRUE(action);
        EXPECT_EQ(action->text(), QStringLiteral("Play format"));
        EXPECT_EQ(action->toolTip(), QStringLiteral("Show playformat editor"));
        EXPECT_TRUE(frm.ViewMenu()->actions().contains(action));
        // The playlist lookup is replaced by one leaf so the editor's source list holds a known
        // entry. It is set before the action fires, and the list is read only after that.
        frm.SetPlaylistLeaves([] {
            return QList<QPair<QString, QString>>{{QStringLiteral("102"), QStringLiteral("Top")}};
        });
        action->trigger();
        TfrmPlayFormatEditor* editor = frm.PlayFormatEditor();
        EXPECT_FALSE(editor->isHidden());
        auto* source = editor->findChild<QListWidget*>(QStringLiteral("lbGenre"));
        // Row 1, not row 0: the leaf "102"/"Top" is expected second, rendered as "Playlist 102 //
        // Top".
        EXPECT_EQ(source->item(1)->text(), QStringLiteral("Playlist 102 // Top"));
        editor->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
        // Cancel hides the panel that holds the editor, which is the editor's parent widget.
        EXPECT_TRUE(editor->parentWidget()->isHidden()) << "the editor panel";

        // The selection's question follows "Use Playformat" and the playlist's flag.
        EXPECT_EQ(frm.GetPlayformatValue(false).Value, QStringLiteral("ALL"));
        EXPECT_EQ(frm.GetPlayformatValue(true).Value, QStringLiteral("Rock"));
    }
    // Nothing changed (the rotation is no change): the file keeps its text.
    EXPECT_EQ(playformatLines(dir), QStringList{QString::fromLatin1(kFormats.mid(13).trimmed())});
    {
        // The insert command is fired without the editor being shown, and that alone sets
        // Modified.
        TfrmMain frm(dir.file(QStringLiteral("mixora.ini")));
        frm.PlayFormatEditor()->findChild<QAction*>(QStringLiteral("mniFormatInsert"))->trigger();
        EXPECT_TRUE(frm.Playformats().Modified);
    }
    const QStringList saved = playformatLines(dir);
    // The original line plus the inserted one, whose key is Playformat1 because the keys count
    // from 0.
    ASSERT_EQ(saved.size(), 2);
    EXPECT_TRUE(saved[1].startsWith(QStringLiteral("Playformat1=Nieuw|0:00:00|0:00:00|")));
}

// With no settings file there is nothing to load, yet one example format is written when the
// window goes.
TEST(MainPlayformat, WithoutSavedFormatsTheExampleIsWrittenAtExit) {
    TestFolder dir;
    ScriptedDialogs dialogs;
    { TfrmMain frm(dir.file(QStringLiteral("mixora.ini"))); }
    EXPECT_EQ(playformatLines(dir),
              QStringList{QStringLiteral("Playformat0=Voorbeeld Playformat|0:00:00|0:00:00||0|3|"
                                         "5||1899/12/30|1899/12/30|^All|All")});
}
