/*
 * Shows the wait list, with custom painting, clickable status icons, live reordering by dragging,
 * and drops from the song grid and from decks. It also builds the panel around the list: the
 * caption with the total time, the buttons and the context menu. TWaitListBox is a view on the
 * TWaitList model and turns presses, drags, drops and keys into calls on that list. The panel's
 * actions run the list's commands. The long commands (filling the list and copying the playlist)
 * run in slices through FLoop, so the window keeps responding between slices. The selected row
 * passes both ways: the view's current row goes to FList.SetSelected, and the list's
 * SelectedChanged comes back through ShowSelected.
 */
#include "uWaitListPanel.h"

#include "fmPlayer.h"
#include "uRecordStruct.h"
#include "uSongGridModel.h"
#include "uWaitList.h"

#include <QAction>
#include <QDrag>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// How long a "Copy playlist to waitlist" step adds songs, with list updates suspended, before
// the window gets its next turn.
constexpr qint64 kCopySliceMs = 20;
// The icons' tops within an item, and the y offsets a press selects each flag with.
constexpr int kIconTops[] = {0, 9, 18};
// With tops 0, 9 and 18, icons 8 pixels high leave one free pixel between each pair.
constexpr int kIconHeight = 8;

// The three pairs of status icons: blocked / not, played / not, cue 2 / cue 1.
QPixmap StatusIcon(int image) {
    // Images come in pairs: an even index is "on" and an odd index is "off". Indexes 0 and 1 are
    // blocked (red), 2 and 3 are played (green), and 4 and 5 are the cue (blue, marked with a
    // digit). Every "off" image is grey.
    QPixmap pixmap(TWaitListBox::IconColumn - 2, kIconHeight);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = image % 2 == 0;
    const QColor colour = image < 2   ? (on ? QColor(200, 40, 40) : QColor(150, 150, 150))
                          : image < 4 ? (on ? QColor(40, 150, 60) : QColor(150, 150, 150))
                                      : (on ? QColor(40, 90, 200) : QColor(150, 150, 150));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // The 0.5 and the one-pixel insets keep the antialiased edge of the rounded rectangle inside
    // the pixmap.
    p.drawRoundedRect(QRectF(1, 0.5, pixmap.width() - 2, kIconHeight - 1), 3, 3);
    if (image >= 4) {
        QFont f = p.font();
        f.setPixelSize(kIconHeight);
        p.setFont(f);
        p.setPen(Qt::white);
        // The digit is drawn at the icon's own height. "2" marks the UseCue2 flag set, and "1"
        // marks it clear.
        p.drawText(pixmap.rect(), Qt::AlignCenter, on ? QStringLiteral("2") : QStringLiteral("1"));
    }
    return pixmap;
}

// Draws an entry: artist over title, the genre on the right of the top line, the separator
// and the three icons.
class TWaitListDelegate : public QStyledItemDelegate {
public:
    explicit TWaitListDelegate(QObject* parent) : QStyledItemDelegate(parent) {
        // All six pixmaps are drawn once here, not on every paint.
        for (int i = 0; i < 6; ++i)
            FIcons[i] = StatusIcon(i);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // Every item has the same height, ItemHeight, which matches setUniformItemSizes in the
        // view.
        return QSize(option.rect.width(), TWaitListBox::ItemHeight);
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QRect r = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& pal = option.palette;
        p->save();
        p->fillRect(r, selected ? pal.highlight() : pal.base());
        const QColor text = (selected ? pal.highlightedText() : pal.text()).color();
        p->setPen(text);
        p->setFont(option.font);
        const int line = option.fontMetrics.height();
        // Text stops short of the icon column on the right.
        const int right = r.right() - TWaitListBox::IconColumn;
        // The leading space keeps a gap between the artist and the genre.
        const QString genre = QLatin1Char(' ') + index.data(TWaitList::GenreRole).toString();
        const int genreWidth = option.fontMetrics.horizontalAdvance(genre);
        const QRect top(r.left() + 2, r.top(), right - r.left() - 2, line);
        // The artist is elided to the line width minus the genre width. The genre is then drawn
        // whole, right-aligned, on the same line, so the two never overlap.
        p->drawText(top.adjusted(0, 0, -genreWidth, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    option.fontMetrics.elidedText(index.data(TWaitList::ArtistRole).toString(),
                                                  Qt::ElideRight, top.width() - genreWidth));
        p->drawText(top, Qt::AlignRight | Qt::AlignVCenter, genre);
        // The title line starts 16 pixels below the item's top.
        p->drawText(QRect(r.left() + 2, r.top() + 16, right - r.left() - 2, line),
                    Qt::AlignLeft | Qt::AlignVCenter,
                    option.fontMetrics.elidedText(index.data(TWaitList::TitleRole).toString(),
                                                  Qt::ElideRight, right - r.left() - 2));
        p->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        const bool flags[] = {index.data(TWaitList::BlockedRole).toBool(),
                              index.data(TWaitList::PlayedRole).toBool(),
                              index.data(TWaitList::UseCue2Role).toBool()};
        // The icon index is 2*i plus 0 when the flag is set or 1 when it is clear. For example,
        // played set (i = 1) draws FIcons[2], and played clear draws FIcons[3].
        for (int i = 0; i < 3; ++i)
            p->drawPixmap(r.right() - TWaitListBox::IconColumn + 2, r.top() + kIconTops[i],
                          FIcons[2 * i + (flags[i] ? 0 : 1)]);
        p->restore();
    }

private:
    QPixmap FIcons[6];
};

// The flag a press at this y offset within an item hits, if any.
bool FlagAt(int offset, TWaitListFlag& flag) {
    // The order here must match the drawing order in paint.
    const TWaitListFlag flags[] = {TWaitListFlag::Blocked, TWaitListFlag::Played,
                                   TWaitListFlag::UseCue2};
    for (int i = 0; i < 3; ++i) {
        // The hit bands are 2 to 9 for blocked, 11 to 18 for played and 20 to 27 for cue. Offset
        // 12 therefore hits Played, while offsets 10 and 19 hit nothing.
        if (offset >= kIconTops[i] + 2 && offset <= kIconTops[i] + 9) {
            flag = flags[i];
            return true;
        }
    }
    return false;
}

// The hourglass while a command runs; restored however it ends.
struct WaitCursor {
    // Copying is deleted, so each object restores the cursor exactly once.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};
} // namespace

// The list itself is the model. The currentRowChanged connection passes the view's current row
// back to the list as its selected entry.
TWaitListBox::TWaitListBox(TWaitList& list, QWidget* parent) : QListView(parent), FList(list) {
    setObjectName(QStringLiteral("out_lbWaitList"));
    setModel(&list);
    setItemDelegate(new TWaitListDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAcceptDrops(true);
    // Drops arrive at the viewport, so it must accept them as well as the view.
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { FList.SetSelected(current.row()); });
}

int TWaitListBox::PageSize() const {
    // Integer division counts only whole items, so a partly visible item at the bottom is not
    // counted.
    return viewport()->height() / ItemHeight;
}

void TWaitListBox::mousePressEvent(QMouseEvent* event) {
    // The base class runs first, so the press has already changed the current row when a flag is
    // toggled.
    QListView::mousePressEvent(event);
    const QPoint pos = event->position().toPoint();
    // Only presses within 14 pixels of the right edge are treated as presses on the icons.
    if (viewport()->width() - pos.x() > 14)
        return;
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return;
    TWaitListFlag flag;
    if (FlagAt(pos.y() - visualRect(index).top(), flag)) {
        FList.ToggleFlag(index.row(), flag);
    } else {
        // A press in the icon column that hits no icon still repaints the list and refreshes the
        // caption.
        FList.Repaint();
        FList.UpdateWaitListCaption();
    }
}

void TWaitListBox::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        QListView::mouseMoveEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    // The icon column never starts a drag.
    if (FDragPosition == -1) {
        // FDragPosition is -1 when no drag is running. A drag begins only away from the right 20
        // pixels and only while an entry is selected.
        if (pos.x() >= viewport()->width() - 20 || FList.Selected() < 0)
            return;
        FDragPosition = FList.Selected();
    }
    // Out of the list the entry is dragged on as a song (onto the playlist tree).
    if (!viewport()->rect().contains(pos)) {
        QMimeData* data = EntryDragData(FDragPosition);
        // The position is cleared before exec, so a later move starts a new drag. No drag starts
        // when the entry has no song identity.
        FDragPosition = -1;
        if (!data)
            return;
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction);
        return;
    }
    // The list is reordered live: the dragged entry follows the mouse.
    const QModelIndex hovered = indexAt(pos);
    // Moving over another row moves the entry there and keeps it selected, so the next move starts
    // from its new place.
    if (hovered.isValid() && hovered.row() != FDragPosition) {
        FList.MoveEntry(FDragPosition, hovered.row());
        FDragPosition = hovered.row();
        FList.SetSelected(FDragPosition);
    }
}

void TWaitListBox::mouseReleaseEvent(QMouseEvent* event) {
    FDragPosition = -1;
    QListView::mouseReleaseEvent(event);
}

void TWaitListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // A double click in the icon column goes to the base class, so clicking the icons quickly
    // never loads the entry.
    if (index.isValid() && viewport()->width() - event->position().x() > 14)
        emit EntryChosen(index.row());
    else
        QListView::mouseDoubleClickEvent(event);
}

void TWaitListBox::keyPressEvent(QKeyEvent* event) {
    if (FList.Count() > 0) {
        switch (event->key()) {
        case Qt::Key_Delete:
            // Shift+Delete passes ask = false and deletes without the question.
            FList.DeleteEntry(FList.Selected(), !(event->modifiers() & Qt::ShiftModifier));
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (FList.Selected() >= 0)
                emit EntryChosen(FList.Selected());
            return;
        default:
            break;
        }
    }
    // Other keys, and every key on an empty list, go to the base class.
    QListView::keyPressEvent(event);
}

QMimeData* TWaitListBox::EntryDragData(int index) const {
    const TWaitListRecord* entry = FList.Entry(index);
    // Returns null when the index has no entry or its MP3GUID is not a song identity. In that case
    // the caller starts no drag.
    if (!entry || !IsMP3GUID(entry->MP3GUID))
        return nullptr;
    auto* data = new QMimeData;
    data->setData(QLatin1String(DraggedSongMimeType), entry->MP3GUID.toUtf8());
    return data;
}

const IWaitListDeck* TWaitListBox::DraggedDeck(const QMimeData* data) const {
    if (!FDeckLookup || !data->hasFormat(QLatin1String(DeckMimeType)))
        return nullptr;
    bool ok = false;
    // The deck payload is the deck's index as text. Text that does not parse gives no deck.
    const int index = data->data(QLatin1String(DeckMimeType)).toInt(&ok);
    const IWaitListDeck* deck = ok ? FDeckLookup(index) : nullptr;
    // Only a deck holding a song of the library is taken.
    return deck && IsMP3GUID(deck->CurrentSong().MP3GUID) ? deck : nullptr;
}

void TWaitListBox::dragEnterEvent(QDragEnterEvent* event) {
    // Drag-enter and drag-move test the same way. Both must accept for the drop to be offered.
    if (event->mimeData()->hasFormat(QLatin1String(SongListMimeType)) ||
        DraggedDeck(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TWaitListBox::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasFormat(QLatin1String(SongListMimeType)) ||
        DraggedDeck(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TWaitListBox::dropEvent(QDropEvent* event) {
    const QModelIndex at = indexAt(event->position().toPoint());
    // A drop below the last item gives -1.
    const int position = at.isValid() ? at.row() : -1;
    // A deck payload is handled before a song list.
    if (const IWaitListDeck* deck = DraggedDeck(event->mimeData())) {
        FList.DropDeck(*deck, position);
        event->acceptProposedAction();
        return;
    }
    const QByteArray data = event->mimeData()->data(QLatin1String(SongListMimeType));
    if (data.isEmpty()) {
        event->ignore();
        return;
    }
    // The song list is one entry per line, and empty lines are skipped.
    FList.DropSongs(QString::fromUtf8(data).split(QLatin1Char('\n'), Qt::SkipEmptyParts), position);
    event->acceptProposedAction();
}

TWaitListPanel::TWaitListPanel(TWaitList& list, TSongGridModel* grid, QWidget* parent)
    : QWidget(parent), FList(list), FGrid(grid) {
    setObjectName(QStringLiteral("pnlWaitList"));

    Fout_lblWaitList = new QLabel(QStringLiteral("Waitlist"), this);
    Fout_lblWaitList->setObjectName(QStringLiteral("out_lblWaitList"));
    Fout_lblWaitListTime = new QLabel(list.CaptionTime(), this);
    Fout_lblWaitListTime->setObjectName(QStringLiteral("out_lblWaitListTime"));
    Fout_lblWaitListTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The time label follows the list's caption text on every change.
    connect(&list, &TWaitList::CaptionChanged, Fout_lblWaitListTime, &QLabel::setText);

    Fout_lbWaitList = new TWaitListBox(list, this);
    connect(Fout_lbWaitList, &TWaitListBox::EntryChosen, this,
            [this](int index) { FList.LoadWaitListEntry(index); });
    connect(&list, &TWaitList::SelectedChanged, this, &TWaitListPanel::ShowSelected);
    // Scrolls so that the requested entry becomes the top row.
    connect(&list, &TWaitList::TopIndexRequested, this, [this](int index) {
        Fout_lbWaitList->scrollTo(FList.index(index), QAbstractItemView::PositionAtTop);
    });

    FactShuffle = new QAction(QStringLiteral("Shuffle"), this);
    FactShuffle->setObjectName(QStringLiteral("actShuffle"));
    connect(FactShuffle, &QAction::triggered, this, [this] {
        WaitCursor hourglass;
        FList.Shuffle();
    });
    FactDeleteWaitlistItem = new QAction(QStringLiteral("Delete"), this);
    FactDeleteWaitlistItem->setObjectName(QStringLiteral("actDeleteWaitlistItem"));
    FactDeleteWaitlistItem->setToolTip(QStringLiteral("Delete waitlist item"));
    connect(FactDeleteWaitlistItem, &QAction::triggered, this, [this] { DeleteSelected(true); });
    FactFillWaitList = new QAction(QStringLiteral("Fill waitlist"), this);
    FactFillWaitList->setObjectName(QStringLiteral("actFillWaitList"));
    connect(FactFillWaitList, &QAction::triggered, this, &TWaitListPanel::FillWaitList);
    FactCopyPlaylistToWaitlist = new QAction(QStringLiteral("Copy playlist to waitlist"), this);
    FactCopyPlaylistToWaitlist->setObjectName(QStringLiteral("actCopyPlaylistToWaitlist"));
    connect(FactCopyPlaylistToWaitlist, &QAction::triggered, this,
            &TWaitListPanel::CopyPlaylistToWaitlist);
    FactCopyAlbumToWL = new QAction(QStringLiteral("Copy album to waitlist"), this);
    FactCopyAlbumToWL->setObjectName(QStringLiteral("actCopyAlbumToWL"));
    connect(FactCopyAlbumToWL, &QAction::triggered, this, &TWaitListPanel::CopyAlbumToWaitList);

    FpmWaitList = new QMenu(this);
    FpmWaitList->setObjectName(QStringLiteral("pmWaitList"));
    FpmWaitList->addAction(FactShuffle);
    QAction* reset = FpmWaitList->addAction(QStringLiteral("Reset from here"));
    reset->setObjectName(QStringLiteral("mniResetFromHere"));
    connect(reset, &QAction::triggered, this, [this] { FList.ResetFromHere(); });
    QAction* deleteAll = FpmWaitList->addAction(QStringLiteral("Delete all"));
    deleteAll->setObjectName(QStringLiteral("mniDeleteAll"));
    connect(deleteAll, &QAction::triggered, this, [this] { FList.DeleteAll(); });
    FpmWaitList->addSeparator();
    FpmWaitList->addAction(FactCopyAlbumToWL);
    FpmWaitList->addAction(FactFillWaitList);
    FpmWaitList->addAction(FactCopyPlaylistToWaitlist);
    Fout_lbWaitList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Fout_lbWaitList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { FpmWaitList->popup(Fout_lbWaitList->mapToGlobal(pos)); });

    // Arrow buttons get a null action. They are wired by hand below, because clicks and right
    // clicks do different things.
    auto makeButton = [this](QAction* action, const char* name) {
        auto* button = new QToolButton(this);
        if (action)
            button->setDefaultAction(action);
        button->setObjectName(QLatin1String(name));
        return button;
    };
    QToolButton* shuffle = makeButton(FactShuffle, "btnShuffle");
    QToolButton* remove = makeButton(FactDeleteWaitlistItem, "btnDeleteWaitlistItem");
    FbtnMoveWaitlistItemUp = makeButton(nullptr, "btnMoveWaitlistItemUp");
    FbtnMoveWaitlistItemUp->setArrowType(Qt::UpArrow);
    FbtnMoveWaitlistItemUp->setToolTip(
        QStringLiteral("Move item up. Right mouse button moves item up 1 page"));
    FbtnMoveWaitlistItemDown = makeButton(nullptr, "btnMoveWaitlistItemDown");
    FbtnMoveWaitlistItemDown->setArrowType(Qt::DownArrow);
    FbtnMoveWaitlistItemDown->setToolTip(
        QStringLiteral("Move item down. Right mouse button moves item down 1 page"));
    for (QToolButton* b : {FbtnMoveWaitlistItemUp, FbtnMoveWaitlistItemDown}) {
        const bool down = b == FbtnMoveWaitlistItemDown;
        connect(b, &QToolButton::clicked, this, [this, down] { MoveSelected(down, false); });
        // The right button moves a page.
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        // The right button reaches the button as a context-menu request, which is used here for
        // the page move.
        connect(b, &QWidget::customContextMenuRequested, this,
                [this, down] { MoveSelected(down, true); });
    }

    auto* caption = new QHBoxLayout;
    caption->setContentsMargins(4, 2, 4, 2);
    caption->addWidget(Fout_lblWaitList);
    caption->addStretch();
    caption->addWidget(Fout_lblWaitListTime);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    for (QToolButton* b : {shuffle, remove, FbtnMoveWaitlistItemUp, FbtnMoveWaitlistItemDown})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(caption);
    layout->addWidget(Fout_lbWaitList, 1);
    layout->addLayout(buttons);
}

void TWaitListPanel::ShowSelected(int index) {
    QItemSelectionModel* selection = Fout_lbWaitList->selectionModel();
    if (index < 0) {
        selection->clear();
        return;
    }
    // setCurrentIndex emits currentRowChanged, which calls FList.SetSelected. The guard skips that
    // step when the row is already current.
    if (selection->currentIndex().row() != index)
        selection->setCurrentIndex(FList.index(index), QItemSelectionModel::ClearAndSelect);
    Fout_lbWaitList->scrollTo(FList.index(index));
}

void TWaitListPanel::MoveSelected(bool down, bool page) {
    // max(1, ...) makes a page move still move one place when the viewport is shorter than one
    // item.
    const int step = page ? std::max(1, Fout_lbWaitList->PageSize()) : 1;
    FList.MoveSelected(down ? step : -step);
}

void TWaitListPanel::DeleteSelected(bool ask) {
    FList.DeleteEntry(FList.Selected(), ask);
}

void TWaitListPanel::Escape() {
    // Escape ends a drag in progress and stops any sliced command that is running.
    Fout_lbWaitList->EndDrag();
    FLoop.Stop();
}

void TWaitListPanel::FillWaitList() {
    // The fill state is shared by the round callback and the finish callback, and lives as long as
    // they do. The finishing step runs only when the loop ended without being stopped.
    auto state = std::make_shared<TWaitList::TFillState>();
    FLoop.Start([this, state] { return FList.FillWaitListRound(*state); },
                [this, state](bool stopped) {
                    if (!stopped)
                        FList.FillWaitListFinished(*state);
                });
}

void TWaitListPanel::CopyPlaylistToWaitlist() {
    // Returns without doing anything when there is no grid or when a sliced command is already
    // running.
    if (!FGrid || FLoop.Running())
        return;
    auto row = std::make_shared<int>(0);
    // The hourglass is held by the finish callback, so the wait cursor stays through every slice.
    // Resetting it in that callback restores the cursor once the loop ends, whether stopped or
    // not.
    auto hourglass = std::make_shared<WaitCursor>();
    FLoop.Start(
        [this, row] {
            FList.BeginUpdate();
            QElapsedTimer slice;
            slice.start();
            bool more = true;
            while (more && !slice.hasExpired(kCopySliceMs)) {
                // When all loaded rows are used, more rows are fetched from the grid model. Only
                // when nothing more can be loaded does the copy end.
                if (*row >= FGrid->rowCount() && FGrid->canFetchMore())
                    FGrid->fetchMore();
                if (*row >= FGrid->rowCount()) {
                    more = false;
                    break;
                }
                FList.AddSongToWaitList(FGrid->FieldText((*row)++, QStringLiteral("MP3GUID")),
                                        TWaitListCaller::CopyPlaylist);
            }
            // Each slice ends its update before returning, so the list shows progress between
            // slices.
            FList.EndUpdate();
            // true asks FLoop for another slice. This happens when the 20 ms ran out with rows
            // still left.
            return more;
        },
        [hourglass](bool) mutable { hourglass.reset(); });
}

void TWaitListPanel::CopyAlbumToWaitList() {
    // Passes the Album field of the grid's current row to the list's album copy.
    if (FGrid)
        FList.CopyAlbumToWaitList(FGrid->FieldText(FGrid->CurrentRow(), QStringLiteral("Album")));
}
