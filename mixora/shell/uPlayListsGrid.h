// The playlists grid under the song grid (dbgplaylists): the lists the current song is in, by
// their path names, with a popup item that takes the song out of the selected one.
#pragma once

#include <QStandardItemModel>
#include <QTableView>

class QAction;

class TPlayListsGrid : public QTableView {
    Q_OBJECT
public:
    explicit TPlayListsGrid(QWidget* parent = nullptr);

    // Shows the lists of a song: their identities and the playlist name list to name them.
    // The selection is cleared.
    void ShowLists(const QString& guid, const QStringList& listIDs, const QStringList& names);
    QString Song() const { return FGuid; }
    // The identity of the selected row's list; empty when none is selected.
    QString SelectedListID() const;
    int RowCount() const { return FModel.rowCount(); }
    QString RowText(int row) const;
    QAction* DeleteFromSelectedAction() const { return FmniDeleteFromSelected; }

signals:
    // "Delete from selected playlist" was chosen.
    void DeleteFromSelectedRequested();

private:
    QStandardItemModel FModel;
    QString FGuid;
    QAction* FmniDeleteFromSelected = nullptr;
};
