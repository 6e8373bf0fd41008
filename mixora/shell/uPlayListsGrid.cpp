/*
 * Fills a one-column, read-only table with the playlists a song belongs to. Each row shows the
 * name TPlayListTree::NameForID finds for the list and keeps the list's identity in a hidden role,
 * so the selected row maps back to its list. ShowLists replaces all rows and remembers the song.
 * The context action only emits a signal and leaves the removal to its listener.
 */
#include "uPlayListsGrid.h"

#include "uPlayListTree.h"

#include <QAction>
#include <QHeaderView>

namespace {
// The list identity sits in this role beside the display text, so SelectedListID reads it back
// without parsing the shown name.
constexpr int IDRole = Qt::UserRole + 1;
}

TPlayListsGrid::TPlayListsGrid(QWidget* parent) : QTableView(parent) {
    setObjectName(QStringLiteral("dbgplaylists"));
    setModel(&FModel);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    FModel.setHorizontalHeaderLabels({QStringLiteral("Playlist")});
    FmniDeleteFromSelected = new QAction(QStringLiteral("Delete from selected playlist"), this);
    FmniDeleteFromSelected->setObjectName(QStringLiteral("mniDeleteFromSelectedPlaylist"));
    connect(FmniDeleteFromSelected, &QAction::triggered, this,
            &TPlayListsGrid::DeleteFromSelectedRequested);
    addAction(FmniDeleteFromSelected);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TPlayListsGrid::ShowLists(const QString& guid, const QStringList& listIDs,
                               const QStringList& names) {
    FGuid = guid;
    // All old rows go first, so a song in no list leaves the grid empty.
    FModel.removeRows(0, FModel.rowCount());
    for (const QString& id : listIDs) {
        auto* item = new QStandardItem(TPlayListTree::NameForID(names, id));
        item->setData(id, IDRole);
        FModel.appendRow(item);
    }
    // After this, SelectedListID returns empty until a row is picked for the new song.
    clearSelection();
}

QString TPlayListsGrid::SelectedListID() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    // SingleSelection allows at most one selected row, whose IDRole value is returned.
    return rows.isEmpty() ? QString() : rows.first().data(IDRole).toString();
}

QString TPlayListsGrid::RowText(int row) const {
    return FModel.index(row, 0).data().toString();
}
