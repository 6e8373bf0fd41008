// The playlist pane in a real main window on the offscreen platform: choosing a list changes
// the song grid's rows, grid rows dropped on a list join it, the "Add to playlist" shortcuts,
// the playlists grid, and the list editor's Cancel.
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "Version.h"
#include "WaitFor.h"
#include "fmMain.h"
#include "fmQueryBuilder.h"
#include "uBatchCommands.h"
#include "uMainSettings.h"
#include "uPlayListPanel.h"
#include "uPlayListTree.h"
#include "uPlayListsGrid.h"
#include "uSongGridModel.h"
#include "uSongGridPanel.h"
#include "uWaitList.h"
#include "uWaitListPanel.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>
#include <memory>

namespace {
QString Guid(int n) {
    return QStringLiteral("{%1-0000-0000-0000-000000000000}").arg(n, 8, 10, QLatin1Char('0'));
}

bool Drop(QWidget* target, const QPoint& pos, const QMimeData* data, Qt::KeyboardModifiers mods) {
    QDragEnterEvent enter(pos, Qt::CopyAction, data, Qt::LeftButton, mods);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(pos, Qt::CopyAction, data, Qt::LeftButton, mods);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(pos), Qt::CopyAction, data, Qt::LeftButton, mods);
    QApplication::sendEvent(target, &drop);
    return move.isAccepted();
}

class PlayListPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write(QStringLiteral("mixora.ini"),
                  "[Interface]\nLanguage=1\nDarkColors=0\n[Version]\nWhatsNew=" MIXORA_VERSION
                  "\n");
        frm = std::make_unique<TfrmMain>(dir.file(QStringLiteral("mixora.ini")));
        // Songs 1-3 Pop, 4-6 Rock; 1 and 2 in "Party".
        for (int n = 1; n <= 6; ++n)
            Sql(QStringLiteral("Insert Into MP3 (MP3GUID, Filename, Artist, Title, Genre, "
                               "Available, Deleted) VALUES ('%1', '/m/%2.mp3', 'Artist %2', "
                               "'Title %2', '%3', True, False)")
                    .arg(Guid(n))
                    .arg(n)
                    .arg(n <= 3 ? QStringLiteral("Pop") : QStringLiteral("Rock")));
        for (int n : {1, 2})
            Sql(QStringLiteral("Insert Into PlayList (PlayListID, MP3GUID) Values ('101', '%1')")
                    .arg(Guid(n)));
        dir.write(QStringLiteral("PlayLists.def"),
                  "101,Party,False,,True,False\n102,\"Rock list\",True,\"Genre = 'Rock'\",True,"
                  "True\n103,Empty,False,,True,False\n");
        ASSERT_EQ(frm->DatabaseFolder(), dir.path());
        frm->resize(900, 600);
        frm->show();
        frm->activateWindow();
        ASSERT_TRUE(WaitFor([this] { return frm->FirstActivationDone(); }));
        frm->ShowPlaylistAction()->trigger();
        tree = frm->PlayListPanel()->TreeView();
        grid = frm->SongGrid()->PlayListGrid();
    }
    void Sql(const QString& sql) { ASSERT_TRUE(frm->ExecuteSQL(sql, true, true)); }
    // The "Add to playlist" item with the shortcut Ctrl and key, as the menu shows it.
    QAction* AddToPlaylistItem(Qt::Key key) {
        emit frm->AddToPlaylistMenu()->aboutToShow();
        for (QAction* a : frm->AddToPlaylistMenu()->actions())
            if (a->shortcut() == QKeySequence(Qt::CTRL | key))
                return a;
        return nullptr;
    }
    // Copies to a list walk the chosen songs one per turn of the event loop.
    bool WalkEnded() {
        return WaitFor([this] { return !frm->BatchCommands()->Busy(); });
    }
    // A list chosen as the user does it: the node made current, then Enter.
    void Choose(const char* id) {
        TPlayListTree* model = frm->PlayListTree();
        tree->setCurrentIndex(model->IndexOf(model->FindNode(QLatin1String(id))));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(tree, &enter);
    }
    // The song numbers the grid shows, in its order.
    QList<int> GridSongs() {
        TSongGridModel& model = frm->SongGrid()->Model();
        while (model.canFetchMore())
            model.fetchMore();
        QList<int> songs;
        for (int row = 0; row < model.rowCount(); ++row)
            songs << model.FieldText(row, QStringLiteral("MP3GUID")).mid(1, 8).toInt();
        return songs;
    }
    void SelectSongs(std::initializer_list<int> songs) {
        TSongGridModel& model = frm->SongGrid()->Model();
        grid->clearSelection();
        for (int n : songs) {
            const int row = model.FindRow(QStringLiteral("MP3GUID"), Guid(n));
            grid->selectionModel()->select(model.index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
            grid->selectionModel()->setCurrentIndex(model.index(row, 0),
                                                    QItemSelectionModel::NoUpdate);
        }
    }
    QStringList Members(const char* id) {
        return frm->DataSet()
            ->GetFieldValues(QStringLiteral("Select MP3GUID from PlayList where PlayListID = "
                                            "'%1' order by 1")
                                 .arg(QLatin1String(id)),
                             QStringLiteral("MP3GUID"))
            .split(u'|', Qt::SkipEmptyParts);
    }
    QPoint NodeCenter(const char* id) {
        TPlayListTree* model = frm->PlayListTree();
        return tree->visualRect(model->IndexOf(model->FindNode(QLatin1String(id)))).center();
    }

    TestFolder dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<TfrmMain> frm;
    QTreeView* tree = nullptr;
    QTableView* grid = nullptr;
};

TEST_F(PlayListPanelTest, ChoosingAListChangesTheSongGridsRows) {
    // "All" is chosen at start.
    EXPECT_EQ(GridSongs(), QList<int>({1, 2, 3, 4, 5, 6}));
    Choose("101");
    EXPECT_EQ(frm->CurrentPlayListID, QStringLiteral("101"));
    EXPECT_EQ(GridSongs(), QList<int>({1, 2}));
    EXPECT_EQ(frm->SongGrid()->PlayListNamePane()->text(), QStringLiteral("Playlist : Party"));
    Choose("102");
    EXPECT_TRUE(frm->CurrentPlayListID.isEmpty());
    EXPECT_EQ(GridSongs(), QList<int>({4, 5, 6}));
    // The list's settings are handed on.
    EXPECT_TRUE(frm->CurrentSkipPlaylist);
    EXPECT_TRUE(frm->CurrentUsePlayformat);
    Choose("997");
    EXPECT_EQ(GridSongs(), QList<int>({1, 2, 3, 4, 5, 6}));
}

TEST_F(PlayListPanelTest, TwoSongsDraggedOntoAListJoinIt) {
    SelectSongs({3, 5});
    std::unique_ptr<QMimeData> data(
        frm->SongGrid()->Model().mimeData(grid->selectionModel()->selectedIndexes()));
    dialogs.answer(true);
    EXPECT_TRUE(Drop(tree->viewport(), NodeCenter("103"), data.get(), Qt::NoModifier));
    ASSERT_TRUE(WalkEnded());
    EXPECT_EQ(dialogs.shown, QStringList({"question: Copy 2 records to playlist [Empty]?"}));
    // The walk's count of done and skipped songs.
    EXPECT_EQ(frm->BatchCommands()->InfoPane()->text(),
              QStringLiteral("Done/Skipped/Total (2/0/2)"));
    EXPECT_EQ(Members("103"), QStringList({Guid(3), Guid(5)}));
    Choose("103");
    EXPECT_EQ(GridSongs(), QList<int>({3, 5}));

    // A query list takes no songs: the drag is refused over it, and a drop says why.
    dialogs.shown.clear();
    EXPECT_FALSE(Drop(tree->viewport(), NodeCenter("102"), data.get(), Qt::NoModifier));
    EXPECT_EQ(dialogs.shown, QStringList({"message: Can't add files to a SQL playlist"}));
}

TEST_F(PlayListPanelTest, AWaitListEntryDraggedOntoAListJoinsIt) {
    TWaitList* list = frm->WaitList();
    ASSERT_TRUE(list->AddSongToWaitList(Guid(5), TWaitListCaller::CopyPlaylist));
    ASSERT_TRUE(list->AddSongToWaitList(Guid(6), TWaitListCaller::CopyPlaylist));
    TWaitListBox* box = frm->WaitListPanel()->ListBox();
    EXPECT_EQ(box->EntryDragData(2), nullptr);
    std::unique_ptr<QMimeData> data(box->EntryDragData(1));
    ASSERT_TRUE(data);
    // One song read again where it lands, not grid rows (the wait list would queue those).
    EXPECT_FALSE(data->hasFormat(QLatin1String(SongListMimeType)));
    dialogs.answer(true);
    EXPECT_TRUE(Drop(tree->viewport(), NodeCenter("103"), data.get(), Qt::NoModifier));
    EXPECT_EQ(dialogs.shown,
              QStringList({QStringLiteral(
                  "question: Copy record\r\rArtist 6\rTitle 6\r\rto playlist [Empty]?")}));
    EXPECT_EQ(Members("103"), QStringList({Guid(6)}));

    // A query list is no target: the drag is refused over it, and a drop says why.
    dialogs.shown.clear();
    EXPECT_FALSE(Drop(tree->viewport(), NodeCenter("102"), data.get(), Qt::NoModifier));
    EXPECT_EQ(dialogs.shown, QStringList({"message: Can't add files to a SQL playlist"}));
    // A "no" adds nothing.
    dialogs.shown.clear();
    dialogs.answer(false);
    Drop(tree->viewport(), NodeCenter("101"), data.get(), Qt::NoModifier);
    EXPECT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(Members("101"), QStringList({Guid(1), Guid(2)}));
}

TEST_F(PlayListPanelTest, EscapeStopsACopyToAListAfterTheCurrentSong) {
    QAction* empty = AddToPlaylistItem(Qt::Key_1);
    ASSERT_NE(empty, nullptr);
    SelectSongs({1, 3, 4, 6});
    empty->trigger();
    TBatchCommands* batch = frm->BatchCommands();
    // The walk runs one song per turn of the event loop, with its progress under the grid.
    ASSERT_TRUE(batch->Busy());
    EXPECT_FALSE(frm->findChild<QProgressBar*>(QStringLiteral("pbWalk"))->isHidden());
    // The walk's timer runs once per pass of the event loop: one song, then Escape.
    for (int pass = 0; pass < 1000 && batch->Walk().Position < 1; ++pass)
        QCoreApplication::processEvents();
    ASSERT_EQ(batch->Walk().Position, 1);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(frm.get(), &escape);
    ASSERT_TRUE(WalkEnded());
    // The grid's rows are walked from the last: song 6 went in, the others did not.
    EXPECT_EQ(Members("103"), QStringList({Guid(6)}));
    EXPECT_EQ(batch->Walk().Done, 1);
    EXPECT_TRUE(frm->findChild<QProgressBar*>(QStringLiteral("pbWalk"))->isHidden());
}

TEST_F(PlayListPanelTest, ShiftMoveOntoTheSameListLosesNothing) {
    frm->MainSettings().Settings().SetValue(QStringLiteral("AdminMode"), true);
    frm->MainSettings().Settings().SetValue(QStringLiteral("ExpertMode"), true);
    frm->UpdateSettings();
    Choose("101");
    SelectSongs({1, 2});
    std::unique_ptr<QMimeData> data(
        frm->SongGrid()->Model().mimeData(grid->selectionModel()->selectedIndexes()));
    Drop(tree->viewport(), NodeCenter("101"), data.get(), Qt::ShiftModifier);
    ASSERT_TRUE(WalkEnded());
    EXPECT_EQ(Members("101"), QStringList({Guid(1), Guid(2)}));
    // Onto another list they move (the walk's end cleared the selection: the user chooses
    // them again for the next drag).
    SelectSongs({1, 2});
    data.reset(frm->SongGrid()->Model().mimeData(grid->selectionModel()->selectedIndexes()));
    Drop(tree->viewport(), NodeCenter("103"), data.get(), Qt::ShiftModifier);
    ASSERT_TRUE(WalkEnded());
    EXPECT_TRUE(Members("101").isEmpty());
    EXPECT_EQ(Members("103"), QStringList({Guid(1), Guid(2)}));
    EXPECT_TRUE(GridSongs().isEmpty());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(PlayListPanelTest, DeleteFromPlaylistAsksAndTakesTheSongOut) {
    frm->MainSettings().Settings().SetValue(QStringLiteral("AdminMode"), true);
    frm->UpdateSettings();
    Choose("101");
    SelectSongs({2});
    QAction* remove = frm->DeleteFromPlaylistAction();
    ASSERT_TRUE(remove->isEnabled());
    dialogs.answer(false).answer(true);
    remove->trigger();
    EXPECT_EQ(Members("101"), QStringList({Guid(1), Guid(2)})); // "no" keeps it
    remove->trigger();
    EXPECT_EQ(dialogs.shown, QStringList(2, QStringLiteral("question: You are about to remove "
                                                           "record [Artist 2 - Title 2] from the "
                                                           "playlist. Continue?")));
    EXPECT_EQ(Members("101"), QStringList({Guid(1)}));
    EXPECT_EQ(GridSongs(), QList<int>({1}));
    // A query list: nothing to take out.
    Choose("102");
    EXPECT_FALSE(remove->isEnabled());
}

TEST_F(PlayListPanelTest, CtrlDigitsCopyToTheListsAndThePlaylistsGridNamesThem) {
    // Membership lists in tree order: Empty (Ctrl+1), Party (Ctrl+2).
    QAction* party = AddToPlaylistItem(Qt::Key_2);
    ASSERT_NE(party, nullptr);
    EXPECT_EQ(party->text(), QStringLiteral("Party"));
    SelectSongs({4});
    party->trigger();
    ASSERT_TRUE(WalkEnded());
    EXPECT_EQ(Members("101"), QStringList({Guid(1), Guid(2), Guid(4)}));
    EXPECT_TRUE(dialogs.shown.isEmpty());

    Sql(QStringLiteral("Insert Into PlayList (PlayListID, MP3GUID) Values ('555', '%1')")
            .arg(Guid(4)));
    frm->ShowPlaylistsGridAction()->setChecked(true);
    TPlayListsGrid* lists = frm->PlayListsGrid();
    ASSERT_EQ(lists->RowCount(), 2);
    EXPECT_EQ(lists->RowText(0), QStringLiteral("Party"));
    EXPECT_EQ(lists->RowText(1), QStringLiteral("Unknown playlist : 555"));
    EXPECT_TRUE(lists->isVisible());
}

TEST_F(PlayListPanelTest, ANewListCancelledLeavesTheFileWithoutIt) {
    TPlayListPanel* pane = frm->PlayListPanel();
    pane->AddPlayList(false);
    ASSERT_TRUE(pane->EditorOpen());
    EXPECT_FALSE(tree->isEnabled());
    // The new list is in the file while it is edited.
    EXPECT_TRUE(dir.read(QStringLiteral("PlayLists.def")).contains("104,\"New list\""));
    pane->EditorCancel();
    EXPECT_FALSE(dir.read(QStringLiteral("PlayLists.def")).contains("104"));
    EXPECT_EQ(frm->PlayListTree()->FindNode(QStringLiteral("104")), nullptr);

    // Ok keeps the new name, and the tree is read again from the file.
    pane->AddPlayList(false);
    pane->NameEdit()->setText(QStringLiteral("Zz top"));
    pane->EditorOk();
    EXPECT_TRUE(dir.read(QStringLiteral("PlayLists.def")).contains("104,\"Zz top\""));
    EXPECT_EQ(frm->PlayListTree()->FindItem(QStringLiteral("104"))->Name, QStringLiteral("Zz top"));
    EXPECT_TRUE(tree->isEnabled());
    // The window gives the editor its query builder.
    EXPECT_TRUE(pane->findChild<QWidget*>(QStringLiteral("btnQueryBuilder"))->isEnabled());
}

TEST_F(PlayListPanelTest, TheQueryBuilderHookDecidesTheEditedQuery) {
    TPlayListPanel* pane = frm->PlayListPanel();
    int result = 1;
    QStringList seen;
    pane->SetQueryBuilder([&](const QString& query, const QString& genres, const QString&,
                              TPlayListPanel::TQueryBuilderDone done) {
        seen << query + QStringLiteral(" | ") + genres;
        done(result, QStringLiteral("(Genre = 'Pop')"));
    });
    ASSERT_TRUE(pane->findChild<QWidget*>(QStringLiteral("btnQueryBuilder"))->isEnabled());
    ASSERT_TRUE(pane->SelectID(QStringLiteral("102"), false));
    pane->EditPlayList();
    // Ok takes the built query.
    pane->QueryBuilderClick();
    EXPECT_EQ(seen, QStringList({"Genre = 'Rock' | Pop,Rock"}));
    // Manual: the query is shown with quotes and stored with "||" for them.
    result = 102;
    dialogs.answer(QStringLiteral("Artist = 'O''Neil'"));
    pane->QueryBuilderClick();
    EXPECT_EQ(dialogs.shown, QStringList({"input: Query:"}));
    pane->EditorOk();
    EXPECT_EQ(frm->PlayListTree()->FindItem(QStringLiteral("102"))->Query,
              QStringLiteral("Artist = 'O||Neil'"));
    // Clear empties it: the list becomes a membership list.
    result = 3;
    ASSERT_TRUE(pane->SelectID(QStringLiteral("102"), false));
    pane->EditPlayList();
    pane->QueryBuilderClick();
    pane->EditorOk();
    EXPECT_TRUE(frm->PlayListTree()->FindItem(QStringLiteral("102"))->Query.isEmpty());
    EXPECT_TRUE(dir.read(QStringLiteral("PlayLists.def")).contains("102,\"Rock list\",False,\"\""));
}

TEST_F(PlayListPanelTest, TheWindowsQueryBuilderOpensTheDialogOnTheEditedQuery) {
    TPlayListPanel* pane = frm->PlayListPanel();
    ASSERT_TRUE(pane->SelectID(QStringLiteral("102"), false));
    pane->EditPlayList();
    pane->QueryBuilderClick();
    auto* dialog = qobject_cast<TfrmQueryBuilder*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog);
    // The library's genres are offered; ticking Pop and pressing Ok makes the list's query.
    auto* genres = dialog->findChild<QListWidget*>(QStringLiteral("cbGenres"));
    ASSERT_TRUE(genres);
    QStringList offered;
    for (int row = 0; row < genres->count(); ++row)
        offered << genres->item(row)->text();
    EXPECT_TRUE(offered.contains(QStringLiteral("Pop")) && offered.contains(QStringLiteral("Rock")))
        << offered.join(',').toStdString();
    for (int row = 0; row < genres->count(); ++row)
        genres->item(row)->setCheckState(
            genres->item(row)->text() == QStringLiteral("Pop") ? Qt::Checked : Qt::Unchecked);
    dialog->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    pane->EditorOk();
    EXPECT_EQ(frm->PlayListTree()->FindItem(QStringLiteral("102"))->Query,
              QStringLiteral("Lower(Genre) in ('pop')"));
}

} // namespace
