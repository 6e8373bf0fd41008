/*
 * Builds the playlist pane: a tree view over the shared TPlayListTree model that takes song drops,
 * a popup menu for adding, editing and deleting lists, and an editor panel under the tree. While
 * the editor is open the tree is disabled; the editor's Ok or Cancel closes it again, and every
 * change is written to the definition file and announced with PlayListsChanged. Ok saves, reloads
 * and collapses the tree and then selects the list again by its saved ID rather than by node.
 * Enter and Escape are caught by an event filter on the tree and the name field, and the actions
 * given to SetChoiceActions close the pane and move the focus.
 */
#include "uPlayListPanel.h"

#include "uDialogs.h"
#include "uMessages.h"
#include "uPlayListTree.h"
#include "uSongGridModel.h"

#include <QAction>
#include <QApplication>
#include <QDragMoveEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The tree's pictures by image number: a closed folder for a parent, an open one for the
// selected parent, query lists, membership lists and the deleted records.
class TPlayListIcons : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The model's picture is replaced by a style icon picked from the image number in ImageRole.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        int image = index.data(TPlayListTree::ImageRole).toInt();
        // A selected item with image 8 is drawn as image 4, the open folder.
        if (image == 8 && option->state.testFlag(QStyle::State_Selected))
            image = 4;
        // Any image number that is not listed below gets the file icon.
        QStyle::StandardPixmap pixmap = QStyle::SP_FileIcon;
        switch (image) {
        case 8:
            pixmap = QStyle::SP_DirClosedIcon;
            break;
        case 4:
            pixmap = QStyle::SP_DirOpenIcon;
            break;
        case 2:
            pixmap = QStyle::SP_FileDialogContentsView;
            break;
        case 6:
            pixmap = QStyle::SP_TrashIcon;
            break;
        default:
            break;
        }
        option->icon = QApplication::style()->standardIcon(pixmap);
        // HasDecoration is set so the icon is drawn even for an index whose model data carries
        // none.
        option->features |= QStyleOptionViewItem::HasDecoration;
    }
};

QStringList DroppedGuids(const QMimeData* data) {
    // Null data or a missing format gives an empty list.
    if (!data || !data->hasFormat(QLatin1String(SongListMimeType)))
        return {};
    // The song list holds one ID per line, and empty lines are dropped.
    return QString::fromUtf8(data->data(QLatin1String(SongListMimeType)))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The song of a deck or wait list entry being dragged; empty for any other drag.
QString DraggedSong(const QMimeData* data) {
    if (!data || !data->hasFormat(QLatin1String(DraggedSongMimeType)))
        return {};
    // Trimmed so a stray line break alone counts as no song.
    return QString::fromUtf8(data->data(QLatin1String(DraggedSongMimeType))).trimmed();
}

bool CarriesSongs(const QMimeData* data) {
    // A drag is for this tree only when it carries at least one song in either format.
    return !DroppedGuids(data).isEmpty() || !DraggedSong(data).isEmpty();
}

// New lists are numbered up to 899 at the top and 999 below a list.
const char* const NoRoomText = "No more playlists can be added here: all numbers of this level "
                               "are in use.";

} // namespace

// ---- The tree control -----------------------------------------------------------------------

TPlayListTreeView::TPlayListTreeView(TPlayListTree& tree, QWidget* parent)
    : QTreeView(parent), FTree(tree) {
    // The model is the shared tree passed in; the delegate is parented to the view and goes with
    // it.
    setModel(&tree);
    setItemDelegate(new TPlayListIcons(this));
    setHeaderHidden(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    // Drop-only and without edit triggers: nothing can be dragged out of the tree, and names
    // change only through the panel's editor.
    setDragDropMode(QAbstractItemView::DropOnly);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A double click is used by the panel to select the list, so it does not also expand the node.
    setExpandsOnDoubleClick(false);
}

TPlayListNode* TPlayListTreeView::DropTarget(const QPoint& pos) const {
    TPlayListNode* node = FTree.NodeOf(indexAt(pos));
    // Null when the point is on no node or on a node that takes no drops; dragMoveEvent uses this
    // to show where a drop is allowed.
    return TPlayListTree::AcceptsDrop(node) ? node : nullptr;
}

void TPlayListTreeView::dragEnterEvent(QDragEnterEvent* event) {
    if (!CarriesSongs(event->mimeData())) {
        event->ignore();
        return;
    }
    // Entering is accepted wherever the cursor is, so move events follow and decide per position.
    event->acceptProposedAction();
}

void TPlayListTreeView::dragMoveEvent(QDragMoveEvent* event) {
    // Checked on every move, so the cursor shows a refusal over lists that take no songs.
    if (CarriesSongs(event->mimeData()) && DropTarget(event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TPlayListTreeView::dropEvent(QDropEvent* event) {
    const QStringList guids = DroppedGuids(event->mimeData());
    const QString song = DraggedSong(event->mimeData());
    // Songs may also land on a list that takes none; the main window says why it refuses.
    TPlayListNode* node = FTree.NodeOf(indexAt(event->position().toPoint()));
    // A drop without songs, or one that is not on a node, is ignored.
    if ((guids.isEmpty() && song.isEmpty()) || !node) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // A single dragged song wins when both formats are present; for a song list the Shift key
    // state is passed on to the receiver.
    if (!song.isEmpty())
        emit SongDropped(song, node);
    else
        emit SongsDropped(guids, node, event->modifiers().testFlag(Qt::ShiftModifier));
}

void TPlayListTreeView::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // A left click in the top-right 40 by 10 pixels of the viewport collapses the tree and never
    // reaches the view, so it selects nothing.
    if (event->button() == Qt::LeftButton && p.x() >= viewport()->width() - 40 && p.y() < 10) {
        emit CollapseAllClicked();
        return;
    }
    // A right click selects the node under the mouse before the popup shows.
    if (event->button() == Qt::RightButton) {
        const QModelIndex index = indexAt(p);
        if (index.isValid())
            setCurrentIndex(index);
    }
    // All other clicks, including the right click after it has set the current index, get the
    // view's normal handling.
    QTreeView::mousePressEvent(event);
}

// ---- The pane -------------------------------------------------------------------------------

TPlayListPanel::TPlayListPanel(TPlayListTree& tree, const QString& defFile, QWidget* parent)
    : QWidget(parent), FTree(tree), FDefFile(defFile) {
    setObjectName(QStringLiteral("PlayListFrame"));
    FtvPlayLists = new TPlayListTreeView(tree, this);
    FtvPlayLists->setObjectName(QStringLiteral("tvPlayLists"));
    // The panel filters the tree's key presses for Enter and Escape.
    FtvPlayLists->installEventFilter(this);
    FtvPlayLists->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FtvPlayLists, &QWidget::customContextMenuRequested, this, &TPlayListPanel::ShowPopup);
    connect(FtvPlayLists, &QAbstractItemView::doubleClicked, this,
            [this] { emit SelectPlayList(); });
    connect(FtvPlayLists, &TPlayListTreeView::SongsDropped, this, &TPlayListPanel::SongsDropped);
    connect(FtvPlayLists, &TPlayListTreeView::SongDropped, this, &TPlayListPanel::SongDropped);
    connect(FtvPlayLists, &TPlayListTreeView::CollapseAllClicked, this,
            &TPlayListPanel::CollapseAll);
    FtvPlayLists->setToolTip(QString());

    // The popup menu.
    FpmPlayLists = new QMenu(this);
    FpmPlayLists->setObjectName(QStringLiteral("pmPlayLists"));
    // Adds a named action to the popup that calls slot when triggered, and returns it so a caller
    // can keep it or change it.
    const auto item = [this](const char* name, const QString& caption, auto slot) {
        QAction* action = FpmPlayLists->addAction(caption);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    item("mniAddPlaylist", QStringLiteral("Add playlist"), [this] { AddPlayList(false); });
    item("mniAddSubPlaylist", QStringLiteral("Add sub-playlist"), [this] { AddPlayList(true); });
    item("mniEditPlaylist", QStringLiteral("Edit"), [this] { EditPlayList(); });
    // Kept so SetAdminMode can show or hide it.
    FmniDeletePlaylist =
        item("mniDeletePlaylist", QStringLiteral("Delete playlist"), [this] { DeletePlayList(); });
    FpmPlayLists->addSeparator();
    QAction* showID =
        item("mniShowPlaylistID", QStringLiteral("Show playlist ID"), [this] { ShowPlayListID(); });
    showID->setToolTip(QStringLiteral("Show Playlist ID to use in playformat dialog"));
    QAction* collapse =
        item("mniCollapseAll", QStringLiteral("Collapse all"), [this] { CollapseAll(); });
    collapse->setToolTip(QStringLiteral("Collapse all playlists"));
    // Shown only while the "Deleted records" list is selected, as ShowPopup sets it; the deletion
    // itself is left to the receiver of DeleteMarkedFiles.
    FmniDeleteMarkedFiles = item("mniDeleteMarkedFiles",
                                 QStringLiteral("Delete MP3 Files in \"Deleted records\" from "
                                                "database and disk"),
                                 [this] { emit DeleteMarkedFiles(); });
    // Without this, a menu does not show its actions' tool tips.
    FpmPlayLists->setToolTipsVisible(true);

    // The editor under the tree, 80 pixels high while it is open.
    FpnlEdit = new QWidget(this);
    FpnlEdit->setObjectName(QStringLiteral("pnlEdit"));
    FpnlEdit->setFixedHeight(80);
    FedtName = new QLineEdit(FpnlEdit);
    FedtName->setObjectName(QStringLiteral("edtName"));
    // The name field's Enter is caught by the event filter and confirms the edit.
    FedtName->installEventFilter(this);
    auto* ok = new QPushButton(QStringLiteral("Ok"), FpnlEdit);
    ok->setObjectName(QStringLiteral("btnEditOk"));
    connect(ok, &QPushButton::clicked, this, &TPlayListPanel::EditorOk);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), FpnlEdit);
    cancel->setObjectName(QStringLiteral("btnEditCancel"));
    connect(cancel, &QPushButton::clicked, this, &TPlayListPanel::EditorCancel);
    FbtnQueryBuilder = new QToolButton(FpnlEdit);
    FbtnQueryBuilder->setObjectName(QStringLiteral("btnQueryBuilder"));
    FbtnQueryBuilder->setText(QStringLiteral("Query builder"));
    // Disabled until SetQueryBuilder supplies a builder.
    FbtnQueryBuilder->setEnabled(false);
    connect(FbtnQueryBuilder, &QToolButton::clicked, this, &TPlayListPanel::QueryBuilderClick);
    auto* options = new QToolButton(FpnlEdit);
    options->setObjectName(QStringLiteral("btnEditOptions"));
    options->setText(QStringLiteral("..."));
    // A click opens the options menu at once; it has no action of its own.
    options->setPopupMode(QToolButton::InstantPopup);
    auto* optionsMenu = new QMenu(options);
    optionsMenu->setObjectName(QStringLiteral("pmEditOptions"));
    FmniUsePlayformat = optionsMenu->addAction(QStringLiteral("Use playformat"));
    FmniUsePlayformat->setObjectName(QStringLiteral("mniUsePlayformat"));
    FmniUsePlayformat->setCheckable(true);
    FmniSkipPlaylist = optionsMenu->addAction(QStringLiteral("Skip playlist"));
    FmniSkipPlaylist->setObjectName(QStringLiteral("mniSkipPlaylist"));
    FmniSkipPlaylist->setCheckable(true);
    options->setMenu(optionsMenu);
    auto* editLayout = new QVBoxLayout(FpnlEdit);
    editLayout->setContentsMargins(2, 2, 2, 2);
    editLayout->addWidget(FedtName);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(FbtnQueryBuilder);
    buttons->addWidget(options);
    editLayout->addLayout(buttons);
    // Stays hidden until OpenEditor shows it.
    FpnlEdit->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FtvPlayLists);
    layout->addWidget(FpnlEdit);
}

void TPlayListPanel::LoadTree(const QString& genres) {
    // The tree is loaded, collapsed and put on the "All" list without firing SelectPlayList.
    FTree.LoadTree(FDefFile, genres);
    CollapseAll();
    SelectID(PlayListIDs::All, false);
}

void TPlayListPanel::SetQueryBuilderLists(const QString& genres, const QString& subGenres) {
    FGenres = genres;
    FSubGenres = subGenres;
}

void TPlayListPanel::SetQueryBuilder(TQueryBuilder builder) {
    FQueryBuilder = std::move(builder);
    // An empty builder disables the button again.
    FbtnQueryBuilder->setEnabled(bool(FQueryBuilder));
}

TPlayListNode* TPlayListPanel::SelectedNode() const {
    // Null when the view has no current index on a node.
    return FTree.NodeOf(FtvPlayLists->currentIndex());
}

bool TPlayListPanel::SelectID(const QString& id, bool fire) {
    // An unknown ID returns false and changes neither selection nor scroll position.
    TPlayListNode* node = FTree.FindNode(id);
    if (!node)
        return false;
    const QModelIndex index = FTree.IndexOf(node);
    FtvPlayLists->setCurrentIndex(index);
    FtvPlayLists->scrollTo(index);
    // fire decides whether the new selection is announced as a choice.
    if (fire)
        emit SelectPlayList();
    return true;
}

void TPlayListPanel::SetChoiceActions(QAction* closePane, QAction* focusGrid) {
    FClosePane = closePane;
    FFocusGrid = focusGrid;
}

void TPlayListPanel::SetAdminMode(bool admin) {
    // Only the menu item is hidden; DeletePlayList itself does not check the mode.
    FmniDeletePlaylist->setVisible(admin);
}

void TPlayListPanel::CollapseAll() {
    FtvPlayLists->collapseAll();
}

void TPlayListPanel::ShowPopup(const QPoint& pos) {
    const TPlayListNode* node = SelectedNode();
    // The marked-files item is shown only for the "Deleted records" list and hidden when nothing
    // is selected.
    FmniDeleteMarkedFiles->setVisible(node && node->Data.ID == PlayListIDs::Deleted);
    FpmPlayLists->popup(FtvPlayLists->viewport()->mapToGlobal(pos));
}

// ---- Adding, editing, deleting --------------------------------------------------------------

void TPlayListPanel::AddPlayList(bool sub) {
    // A top-level list has a null parent; a sub-list needs a selected list that is not a system
    // list.
    TPlayListNode* parent = sub ? SelectedNode() : nullptr;
    if (sub && (!parent || parent->Data.IsSystem)) {
        ShowMessageBox(Msg(u"STR_CANT_ADD_TO_LIST"));
        return;
    }
    // AddList returns null when this level has no free number left.
    TPlayListNode* node = FTree.AddList(parent, Msg(sub ? u"STR_NEW_SUB_LIST" : u"STR_NEW_LIST"));
    if (!node) {
        ShowMessageBox(QString::fromLatin1(NoRoomText));
        return;
    }
    // The parent is expanded so the new child is visible before it is selected.
    if (parent)
        FtvPlayLists->expand(FTree.IndexOf(parent));
    FtvPlayLists->setCurrentIndex(FTree.IndexOf(node));
    OpenEditor(node);
    // Set after OpenEditor because OpenEditor clears it; Cancel then removes the new list again.
    FEditNodeIsNew = true;
}

void TPlayListPanel::EditPlayList() {
    TPlayListNode* node = SelectedNode();
    if (!node)
        return;
    if (node->Data.IsSystem) {
        ShowMessageBox(Msg(u"STR_CANT_MODIFY_LIST"));
        return;
    }
    OpenEditor(node);
}

void TPlayListPanel::OpenEditor(TPlayListNode* node) {
    FEditNode = node;
    FEditNodeIsNew = false;
    // The tree is disabled while editing, so the selection cannot change under the editor.
    FtvPlayLists->setEnabled(false);
    FedtName->setText(node->Data.Name);
    // The query is kept apart from the node until Ok, so the query builder and Cancel leave the
    // node as it was.
    FEditQuery = node->Data.Query;
    FmniUsePlayformat->setChecked(node->Data.UsePlayformat);
    FmniSkipPlaylist->setChecked(node->Data.SkipPlaylist);
    FpnlEdit->show();
    // A new list is in the file while it is being edited.
    FTree.SaveTree(FDefFile);
    FedtName->setFocus();
    // Announced at once because the new or edited list is already in the file.
    emit PlayListsChanged();
}

bool TPlayListPanel::EditorOpen() const {
    return !FpnlEdit->isHidden();
}

void TPlayListPanel::CloseEditor() {
    FpnlEdit->hide();
    FtvPlayLists->setEnabled(true);
    // Clearing the node makes a later EditorOk do nothing until the editor opens again.
    FEditNode = nullptr;
    FEditNodeIsNew = false;
}

void TPlayListPanel::EditorOk() {
    TPlayListNode* node = FEditNode;
    if (!node)
        return;
    node->Data.Name = FedtName->text();
    node->Data.Query = FEditQuery;
    // IsQuery follows whether a query text is present.
    node->Data.IsQuery = !FEditQuery.isEmpty();
    node->Data.UsePlayformat = FmniUsePlayformat->isChecked();
    node->Data.SkipPlaylist = FmniSkipPlaylist->isChecked();
    FTree.NodeChanged(node);
    CloseEditor();
    // The ID is taken after CloseEditor has enabled the tree again; if the list is gone after the
    // reload, "All" is selected.
    const TPlayListNode* selected = SelectedNode();
    const QString id = selected ? selected->Data.ID : QString();
    FTree.SaveTree(FDefFile);
    // The reload uses the genres from the last load.
    FTree.LoadTree(FDefFile, FTree.LastGenres());
    CollapseAll();
    if (!SelectID(id, false))
        SelectID(PlayListIDs::All, false);
    emit PlayListsChanged();
}

void TPlayListPanel::EditorCancel() {
    // Both values are copied first because CloseEditor clears them.
    const bool wasNew = FEditNodeIsNew;
    TPlayListNode* node = FEditNode;
    CloseEditor();
    if (wasNew && node) {
        FTree.DeleteNode(node);
        // The file held the new list since the editor opened.
        FTree.SaveTree(FDefFile);
    }
}

void TPlayListPanel::QueryBuilderClick() {
    if (!FQueryBuilder)
        return;
    // The builder answers through a callback that may come after this panel is gone; the QPointer
    // turns such a late call into nothing.
    QPointer<TPlayListPanel> self(this);
    FQueryBuilder(FEditQuery, FGenres, FSubGenres, [self](int result, const QString& query) {
        if (self)
            self->QueryBuilderDone(result, query);
    });
}

void TPlayListPanel::QueryBuilderDone(int result, const QString& query) {
    // Result 1 takes the builder's query, 3 clears it and 102 opens a text box on the current
    // query; any other result leaves the query as it was.
    switch (result) {
    case 1:
        FEditQuery = query;
        break;
    case 3:
        FEditQuery.clear();
        break;
    case 102: {
        QString text = FEditQuery;
        // In the box "||" is shown as "''" and turned back on Ok, so "a||b" is edited as "a''b";
        // when the box is cancelled, the query stays unchanged.
        text.replace(QStringLiteral("||"), QStringLiteral("''"));
        if (InputTextBox(QStringLiteral("Query:"), Msg(u"STR_ENTER_SELECT_QUERY"), text))
            FEditQuery = text.replace(QStringLiteral("''"), QStringLiteral("||"));
        break;
    }
    default:
        break;
    }
}

void TPlayListPanel::DeletePlayList() {
    TPlayListNode* node = SelectedNode();
    if (!node)
        return;
    if (node->Data.IsSystem) {
        ShowMessageBox(Msg(u"STR_CANT_DELETE_PLAYLIST"));
        return;
    }
    // A list with sub-lists cannot be deleted; its children have to go first.
    if (node->HasChildren()) {
        ShowMessageBox(Msg(u"STR_DELETE_SUB_FIRST"));
        return;
    }
    // The question names the list's full path with Yes as the default, and answering No keeps the
    // list.
    if (!AskYesNo(Msg(u"STR_DELETE_PLAYLIST", {TPlayListTree::FullPathName(node)}), false))
        return;
    // Emitted while the node still exists, so receivers get its ID before it is removed.
    emit PlayListDeleted(node->Data.ID);
    FTree.DeleteNode(node);
    FTree.SaveTree(FDefFile);
    emit PlayListsChanged();
}

void TPlayListPanel::ShowPlayListID() {
    // Shows the bare ID, the text to use in the playformat dialog.
    if (const TPlayListNode* node = SelectedNode())
        ShowMessageBox(node->Data.ID);
}

// ---- Keys -----------------------------------------------------------------------------------

void TPlayListPanel::Choose() {
    emit SelectPlayList();
    // The pane closes only when FCloseAfterSelect is set and a close action exists; the focus
    // moves to the grid whenever its action is set.
    if (FCloseAfterSelect && FClosePane)
        FClosePane->trigger();
    if (FFocusGrid)
        FFocusGrid->trigger();
}

bool TPlayListPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Enter in the name field confirms the edit just like the Ok button.
    if (watched == FedtName && enter) {
        EditorOk();
        return true;
    }
    if (watched == FtvPlayLists) {
        if (enter) {
            Choose();
            return true;
        }
        // Escape closes the pane and focuses the grid without choosing a list.
        if (key == Qt::Key_Escape) {
            if (FClosePane)
                FClosePane->trigger();
            if (FFocusGrid)
                FFocusGrid->trigger();
            return true;
        }
    }
    // Other keys, and keys for other watched objects, get the normal handling.
    return QWidget::eventFilter(watched, event);
}
