// The main window's wait list pane: the caption bar with the remaining time, the owner-drawn
// list out_lbWaitList with its flag icons, live drag reordering and drops from the song grid,
// its buttons, popup menu and keys. The behaviour lives in TWaitList; this is its view.
#pragma once

#include "uSongLoop.h"

#include <QListView>
#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class IWaitListDeck;
class QToolButton;
class TSongGridModel;
class TWaitList;

// The list control: 35-pixel items, a 16-pixel icon column at the right edge whose three icons
// toggle Blocked, Played and UseCue2, and reordering by dragging with the left button. An entry
// dragged out of the list can be dropped on the playlist tree.
class TWaitListBox : public QListView {
    Q_OBJECT
public:
    static constexpr int ItemHeight = 35;
    static constexpr int IconColumn = 16;

    explicit TWaitListBox(TWaitList& list, QWidget* parent = nullptr);

    // The position being dragged, -1 when no drag runs (the control's tag).
    int DragPosition() const { return FDragPosition; }
    // Escape in the main window ends a running drag.
    void EndDrag() { FDragPosition = -1; }
    // What an entry dragged out of the list carries: its song. Null for no entry or one
    // without a song of the library; the caller owns the data.
    class QMimeData* EntryDragData(int index) const;
    // Whole items that fit in the list's height (the page of the move buttons).
    int PageSize() const;
    // Finds a deck by its Index when a deck is dropped on the list; without it decks are
    // refused.
    void SetDeckLookup(std::function<const IWaitListDeck*(int index)> lookup) {
        FDeckLookup = std::move(lookup);
    }

signals:
    // Double-click or Enter on an entry.
    void EntryChosen(int index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The deck a drag carries, or null.
    const IWaitListDeck* DraggedDeck(const class QMimeData* data) const;

    TWaitList& FList;
    int FDragPosition = -1;
    std::function<const IWaitListDeck*(int index)> FDeckLookup;
};

class TWaitListPanel : public QWidget {
    Q_OBJECT
public:
    // The main window owns list; grid gives the rows "Copy playlist" and "Copy album" read.
    TWaitListPanel(TWaitList& list, TSongGridModel* grid, QWidget* parent = nullptr);

    TWaitListBox* ListBox() const { return Fout_lbWaitList; }
    QLabel* CaptionLabel() const { return Fout_lblWaitList; }
    QLabel* TimeLabel() const { return Fout_lblWaitListTime; }
    QMenu* PopupMenu() const { return FpmWaitList; }
    // The commands for the main window's menus.
    QAction* ShuffleAction() const { return FactShuffle; }
    QAction* FillAction() const { return FactFillWaitList; }
    QAction* CopyPlaylistAction() const { return FactCopyPlaylistToWaitlist; }
    QAction* CopyAlbumAction() const { return FactCopyAlbumToWL; }
    // The loop that runs "Fill waitlist" and "Copy playlist to waitlist".
    TSongLoop& Loop() { return FLoop; }

    // Escape in the main window: ends a drag and stops a running fill or copy.
    void Escape();
    void FillWaitList();
    void CopyPlaylistToWaitlist();
    void CopyAlbumToWaitList();
    void DeleteSelected(bool ask);

private:
    void MoveSelected(bool down, bool page);
    void ShowSelected(int index);

    TWaitList& FList;
    TSongGridModel* FGrid;
    TSongLoop FLoop;
    QLabel* Fout_lblWaitList = nullptr;
    QLabel* Fout_lblWaitListTime = nullptr;
    TWaitListBox* Fout_lbWaitList = nullptr;
    QToolButton* FbtnMoveWaitlistItemUp = nullptr;
    QToolButton* FbtnMoveWaitlistItemDown = nullptr;
    QMenu* FpmWaitList = nullptr;
    QAction* FactShuffle = nullptr;
    QAction* FactDeleteWaitlistItem = nullptr;
    QAction* FactFillWaitList = nullptr;
    QAction* FactCopyPlaylistToWaitlist = nullptr;
    QAction* FactCopyAlbumToWL = nullptr;
};
