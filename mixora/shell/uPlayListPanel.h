// The playlist pane in the left of the main window: the tree of playlists with its popup menu,
// drops of songs onto a list, and the small editor of a list's name, query and settings. The
// tree and its rules live in TPlayListTree; this is its view.
#pragma once

#include <QTreeView>
#include <QWidget>
#include <functional>

class QAction;
class QLineEdit;
class QMenu;
class QToolButton;
class TPlayListNode;
class TPlayListTree;

// The tree control: drops of song grid rows, and of a song from a deck or the wait list, onto
// lists, and the "Collapse all" hot spot in its top right corner.
class TPlayListTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit TPlayListTreeView(TPlayListTree& tree, QWidget* parent = nullptr);

signals:
    // Song identities dropped on a node; move is true when Shift was held at the drop.
    void SongsDropped(const QStringList& guids, TPlayListNode* target, bool move);
    // The song of a deck or a wait list entry dropped on a node.
    void SongDropped(const QString& guid, TPlayListNode* target);
    void CollapseAllClicked();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    TPlayListNode* DropTarget(const QPoint& pos) const;
    TPlayListTree& FTree;
};

class TPlayListPanel : public QWidget {
    Q_OBJECT
public:
    // The query builder as the list editor opens it: the current query, the genre and
    // sub-genre lists; it answers later with its result (1 Ok, 3 Clear, 102 Manual) and the
    // built query.
    using TQueryBuilderDone = std::function<void(int result, const QString& query)>;
    using TQueryBuilder = std::function<void(const QString& query, const QString& genres,
                                             const QString& subGenres, TQueryBuilderDone done)>;

    // The main window owns tree; defFile is "PlayLists.def" in the database folder.
    TPlayListPanel(TPlayListTree& tree, const QString& defFile, QWidget* parent = nullptr);

    TPlayListTreeView* TreeView() const { return FtvPlayLists; }
    QString DefFile() const { return FDefFile; }
    // Loads the tree (genres: a comma text), collapsed, with "All" selected.
    void LoadTree(const QString& genres);
    // The genre and sub-genre lists the query builder is opened with.
    void SetQueryBuilderLists(const QString& genres, const QString& subGenres);
    // Without a query builder (the default) the editor's button is disabled.
    void SetQueryBuilder(TQueryBuilder builder);

    TPlayListNode* SelectedNode() const;
    // Selects the node with this ID; fire: OnSelectPlayList as a double-click would. False
    // when there is none.
    bool SelectID(const QString& id, bool fire);
    // The two actions Enter runs after a choice (close the pane, focus the grid), and whether
    // the pane closes after a choice.
    void SetChoiceActions(QAction* closePane, QAction* focusGrid);
    void SetCloseAfterSelect(bool close) { FCloseAfterSelect = close; }
    // "Beheerders mode": the delete item shows.
    void SetAdminMode(bool admin);

    // The popup's commands, callable directly.
    void AddPlayList(bool sub);
    void EditPlayList();
    void DeletePlayList();
    void ShowPlayListID();
    void CollapseAll();
    // The editor's buttons.
    void EditorOk();
    void EditorCancel();
    void QueryBuilderClick();
    void QueryBuilderDone(int result, const QString& query);
    bool EditorOpen() const;
    QLineEdit* NameEdit() const { return FedtName; }
    QMenu* PopupMenu() const { return FpmPlayLists; }

signals:
    void SelectPlayList();                   // OnSelectPlayList
    void PlayListsChanged();                 // OnPlayListsChanged
    void PlayListDeleted(const QString& id); // OnDeletePlayList, before the node goes
    void DeleteMarkedFiles();                // OnDeleteMarkedFiles
    void SongsDropped(const QStringList& guids, TPlayListNode* target, bool move);
    void SongDropped(const QString& guid, TPlayListNode* target);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowPopup(const QPoint& pos);
    void OpenEditor(TPlayListNode* node);
    void CloseEditor();
    void Choose();

    TPlayListTree& FTree;
    QString FDefFile;
    QString FGenres;
    QString FSubGenres;
    TQueryBuilder FQueryBuilder;
    TPlayListTreeView* FtvPlayLists = nullptr;
    QMenu* FpmPlayLists = nullptr;
    QAction* FmniDeletePlaylist = nullptr;
    QAction* FmniDeleteMarkedFiles = nullptr;
    QWidget* FpnlEdit = nullptr;
    QLineEdit* FedtName = nullptr;
    QToolButton* FbtnQueryBuilder = nullptr;
    QAction* FmniUsePlayformat = nullptr;
    QAction* FmniSkipPlaylist = nullptr;
    QString FEditQuery; // the editor's hidden query text
    TPlayListNode* FEditNode = nullptr;
    bool FEditNodeIsNew = false;
    QAction* FClosePane = nullptr;
    QAction* FFocusGrid = nullptr;
    bool FCloseAfterSelect = false;
};
