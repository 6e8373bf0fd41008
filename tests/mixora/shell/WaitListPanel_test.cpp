// The wait list pane in a real main window on the offscreen platform: the icon column's hit
// areas, live drag reordering, rows dragged from the song grid, the pane toggle that decides
// where a picked song goes, and the keys.
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "Version.h"
#include "WaitFor.h"
#include "WidgetEvents.h"
#include "fmMain.h"
#include "uRecordStruct.h"
#include "uSongGridModel.h"
#include "uSongGridPanel.h"
#include "uWaitList.h"
#include "uWaitListPanel.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QTableView>
#include <gtest/gtest.h>
#include <memory>

namespace {
// Puts n, zero-padded to eight digits, in the first group. For example, Guid(3) gives
// "{00000003-0000-0000-0000-000000000000}", and Order reads the number back with mid(1, 8).
QString Guid(int n) {
    return QStringLiteral("{%1-0000-0000-0000-000000000000}").arg(n, 8, 10, QLatin1Char('0'));
}

// Sends only a key press, straight to the target, so the result does not depend on which widget
// has focus.
void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
}

class WaitListPanelTest : public ::testing::Test {
protected:
    // Each test gets its own temp folder and a main window with six songs of 60000 ms, each with a
    // real file. The window is shown at 900x600 so the list box has real geometry for the hit and
    // drag tests.
    void SetUp() override {
        dir.write(QStringLiteral("mixora.ini"),
                  "[Interface]\nLanguage=1\nDarkColors=0\n[Version]\nWhatsNew=" MIXORA_VERSION
                  "\n");
        frm = std::make_unique<TfrmMain>(dir.file(QStringLiteral("mixora.ini")));
        // Songs 1..6 with real files; "Artist n" sorts them by number.
        for (int n = 1; n <= 6; ++n) {
            const QString file = dir.write(QStringLiteral("s%1.mp3").arg(n), "ID3");
            // The first arg call fills %1 and %2 with the GUID and file path; the second fills
            // every %3 with n.
            frm->ExecuteSQL(QStringLiteral("Insert Into MP3 (MP3GUID, Filename, Artist, Title, "
                                           "Genre, Available, Deleted, Duration) VALUES ('%1', "
                                           "'%2', 'Artist %3', 'Title %3', 'Pop', True, False, "
                                           "60000)")
                                .arg(Guid(n), file)
                                .arg(n),
                            false, true);
        }
        // Refreshes so the six inserted rows are present in the grid before any test picks or
        // drags them.
        frm->SongGrid()->RefreshSongGrid();
        frm->resize(900, 600);
        frm->show();
        list = frm->WaitList();
        box = frm->WaitListPanel()->ListBox();
    }

    // The action toggles the pane, so this helper assumes the pane starts closed. A failing ASSERT
    // here only leaves the helper; the calling test carries on.
    void OpenPane() {
        frm->WaitListAction()->trigger();
        ASSERT_TRUE(frm->WaitListPaneOpen());
        ASSERT_TRUE(box->isVisible());
    }
    void Queue(std::initializer_list<int> songs) {
        for (int n : songs)
            ASSERT_TRUE(list->AddSongToWaitList(Guid(n), TWaitListCaller::CopyPlaylist));
    }
    // Maps each wait list entry back to its song number through the GUID's first group.
    QList<int> Order() const {
        QList<int> out;
        for (int i = 0; i < list->Count(); ++i)
            out << list->Entry(i)->MP3GUID.mid(1, 8).toInt();
        return out;
    }
    // Returns the row's rectangle in viewport coordinates, which are the coordinates the mouse
    // events below use.
    QRect ItemRect(int row) const { return box->visualRect(list->index(row)); }

    TestFolder dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<TfrmMain> frm;
    TWaitList* list = nullptr;
    TWaitListBox* box = nullptr;
};
} // namespace

TEST_F(WaitListPanelTest, IconHitAreasToggleTheirFlags) {
    OpenPane();
    Queue({1, 2});
    // The row height is asserted first because the click offsets below assume the fixed
    // ItemHeight.
    ASSERT_EQ(ItemRect(1).height(), TWaitListBox::ItemHeight);
    // Five pixels from the right edge lies inside the icon column. Within row 1, offsets 5 and 9
    // hit Blocked, 14 hits Played and 23 hits UseCue2, while 10 and 30 hit nothing.
    const int x = box->viewport()->width() - 5;
    const int top = ItemRect(1).top();
    QWidget* vp = box->viewport();
    const auto click = [&](int x, int offset) {
        Mouse(vp, QEvent::MouseButtonPress, QPoint(x, top + offset), Qt::LeftButton,
              Qt::LeftButton);
        Mouse(vp, QEvent::MouseButtonRelease, QPoint(x, top + offset), Qt::LeftButton,
              Qt::NoButton);
    };
    // Without expert mode a question comes first; "no" changes nothing.
    dialogs.answer(false).answer(true);
    click(x, 5);
    EXPECT_FALSE(list->Entry(1)->Blocked);
    click(x, 5);
    EXPECT_TRUE(list->Entry(1)->Blocked);
    EXPECT_EQ(dialogs.shown,
              QStringList(2, QStringLiteral("question: Block song in waitlist? \r\n\r\nArtist 2 "
                                            "- Title 2")));
    // Both songs last 60 s, and after song 2 is blocked the label shows one minute, so the blocked
    // entry is not counted.
    EXPECT_EQ(frm->WaitListPanel()->TimeLabel()->text(), QStringLiteral("00:01:00"));

    list->ApplySettings({true, false, true}); // expert mode: no questions
    click(x, 14);
    EXPECT_TRUE(list->Entry(1)->Played);
    click(x, 23);
    EXPECT_TRUE(list->Entry(1)->UseCue2);
    click(x, 9);
    EXPECT_FALSE(list->Entry(1)->Blocked);
    // Between the icons, and left of the icon column, nothing toggles.
    click(x, 10);
    click(x, 30);
    // Twenty pixels from the edge lies left of the icon column, so this click toggles nothing.
    click(vp->width() - 20, 5);
    const TWaitListRecord* e = list->Entry(1);
    EXPECT_TRUE(!e->Blocked && e->Played && e->UseCue2);
    EXPECT_FALSE(list->Entry(0)->Blocked || list->Entry(0)->Played || list->Entry(0)->UseCue2);
    // Still two questions: the clicks made after ApplySettings asked nothing.
    EXPECT_EQ(dialogs.shown.size(), 2);
}

TEST_F(WaitListPanelTest, DraggingMovesTheEntryLiveAndTheIconColumnNeverDrags) {
    OpenPane();
    Queue({1, 2, 3, 4});
    QWidget* vp = box->viewport();
    // The press lands a third of the row's width left of its centre, well outside the icon column,
    // so a drag can start.
    const QPoint a = ItemRect(0).center() - QPoint(ItemRect(0).width() / 3, 0);
    Mouse(vp, QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(list->Selected(), 0);
    // Each move reorders the list at once. Over row 1 the order becomes 2,1,3,4, and over row 2 it
    // becomes 2,3,1,4. DragPosition and the selection follow the dragged entry.
    for (int row : {1, 2}) {
        Mouse(vp, QEvent::MouseMove, QPoint(a.x(), ItemRect(row).center().y()), Qt::NoButton,
              Qt::LeftButton);
        EXPECT_EQ(box->DragPosition(), row);
    }
    EXPECT_EQ(Order(), (QList<int>{2, 3, 1, 4}));
    EXPECT_EQ(list->Selected(), 2);
    Mouse(vp, QEvent::MouseButtonRelease, QPoint(a.x(), ItemRect(2).center().y()), Qt::LeftButton,
          Qt::NoButton);
    // Release ends the drag, and -1 means no drag is in progress.
    EXPECT_EQ(box->DragPosition(), -1);

    // A press and move in the icon column starts no drag.
    const QPoint icon(vp->width() - 3, ItemRect(3).top() + 30);
    Mouse(vp, QEvent::MouseButtonPress, icon, Qt::LeftButton, Qt::LeftButton);
    Mouse(vp, QEvent::MouseMove, QPoint(icon.x(), ItemRect(0).center().y()), Qt::NoButton,
          Qt::LeftButton);
    Mouse(vp, QEvent::MouseButtonRelease, icon, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(Order(), (QList<int>{2, 3, 1, 4}));
}

TEST_F(WaitListPanelTest, GridRowsDroppedOnAnEntryGoInBeforeItInSelectionOrder) {
    OpenPane();
    Queue({1, 2});
    // The grid drags its selected rows (every cell of them) in selection order: songs 6, 4, 5.
    TSongGridModel& grid = frm->SongGrid()->Model();
    ASSERT_GE(grid.rowCount(), 6);
    QModelIndexList cells;
    for (int row : {5, 3, 4})
        for (int column = 0; column < grid.columnCount(); ++column)
            cells << grid.index(row, column);
    std::unique_ptr<QMimeData> data(grid.mimeData(cells));
    ASSERT_TRUE(data->hasFormat(QLatin1String(SongListMimeType)));

    QWidget* vp = box->viewport();
    // A drop on row 1's centre inserts before entry 1, giving 1,6,4,5,2. The three dropped entries
    // are marked ChosenByUser.
    EXPECT_TRUE(Drop(vp, ItemRect(1).center(), data.get()));
    EXPECT_EQ(Order(), (QList<int>{1, 6, 4, 5, 2}));
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(list->Entry(i)->ChosenByUser);

    // Below the last entry: appended, the last one selected.
    std::unique_ptr<QMimeData> one(grid.mimeData({grid.index(2, 0)}));
    // Forty pixels below the last row hits no entry, so grid row 2 (song 3) is appended and then
    // selected as index 5.
    EXPECT_TRUE(Drop(vp, QPoint(10, ItemRect(4).bottom() + 40), one.get()));
    // Other drags are refused.
    QMimeData text;
    text.setText(QStringLiteral("x"));
    EXPECT_FALSE(Drop(vp, ItemRect(0).center(), &text));
    EXPECT_EQ(Order(), (QList<int>{1, 6, 4, 5, 2, 3}));
    EXPECT_EQ(list->Selected(), 5);
    // Six entries of 60 s each give six minutes.
    EXPECT_EQ(frm->WaitListPanel()->TimeLabel()->text(), QStringLiteral("00:06:00"));
}

TEST_F(WaitListPanelTest, ThePaneDecidesWhereAPickedSongGoesAndTheKeysWork) {
    // Closed pane: to the free deck (its file is no song, so nothing plays), never onto the
    // list.
    QTableView* grid = frm->SongGrid()->PlayListGrid();
    // With the pane closed, Return sends the pick to a deck. The list must stay empty and PaneOpen
    // false.
    grid->setCurrentIndex(frm->SongGrid()->Model().index(0, 0));
    Key(grid, Qt::Key_Return);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_FALSE(list->PaneOpen());

    OpenPane();
    EXPECT_TRUE(list->PaneOpen());
    // With the pane open, Return queues the current grid row, first song 1 and then song 2, and
    // the last added entry becomes selected.
    Key(grid, Qt::Key_Return);
    grid->setCurrentIndex(frm->SongGrid()->Model().index(1, 0));
    Key(grid, Qt::Key_Return);
    EXPECT_EQ(Order(), (QList<int>{1, 2}));
    EXPECT_EQ(list->Selected(), 1);

    // Delete asks (Cancel by default); with Shift it does not.
    dialogs.answer(false);
    Key(box, Qt::Key_Delete);
    EXPECT_EQ(list->Count(), 2);
    Key(box, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(Order(), QList<int>{1});
    EXPECT_EQ(dialogs.shown, QStringList{QStringLiteral("question: Delete waitlist item?")});

    // Triggering the action again closes the pane, and the list's own PaneOpen flag follows.
    frm->WaitListAction()->trigger();
    EXPECT_FALSE(frm->WaitListPaneOpen());
    EXPECT_FALSE(list->PaneOpen());
}

TEST_F(WaitListPanelTest, CopyingThePlaylistAppendsTheGridInOrderAndSkipsWhatIsThere) {
    OpenPane();
    Queue({4, 2});
    TWaitListPanel* panel = frm->WaitListPanel();
    panel->CopyPlaylistAction()->trigger();
    // The copy is still running right after trigger, so the test must pump events until the loop
    // stops.
    EXPECT_TRUE(panel->Loop().Running()) << "the copy runs from the event loop";
    ASSERT_TRUE(WaitFor([&] { return !panel->Loop().Running(); }));
    // Songs 4 and 2 were already queued and are skipped. The remaining grid songs follow in grid
    // order: 1, 3, 5, 6.
    EXPECT_EQ(Order(), (QList<int>{4, 2, 1, 3, 5, 6}));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << "songs on the list are skipped without a question";
    EXPECT_EQ(panel->TimeLabel()->text(), QStringLiteral("00:06:00"));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the hourglass is gone";

    // Escape before the first step: nothing is copied.
    list->ClearWaitList();
    panel->CopyPlaylistAction()->trigger();
    // Escape goes to the main window straight after trigger, before the loop has run a step, so
    // nothing is copied and the busy cursor is still removed.
    Key(frm.get(), Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return !panel->Loop().Running(); }));
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
