// The main window's song grid panel: the sort bar, the quick-search edit with its timer, the
// song grid and the artist lookup grid, their column sets and widths, type-ahead, the column
// chooser, the status panes and the sort actions. The statements come from TSongSearch.
#pragma once

#include "AdsQuery.h"
#include "uSongGridModel.h"
#include "uSongSearch.h"

#include <QHash>
#include <QList>
#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QTableView;
class QTimer;
class QToolButton;
class TMixoraSettings;
class TPlayListDataSet;

// What the panel needs from the main window. Every function may be left empty.
struct TSongGridHost {
    TPlayListDataSet* DataSet = nullptr;        // the data-access object (its grid query)
    TMixoraSettings* Settings = nullptr;        // column sets, ThreadedQueries, colours
    std::function<bool()> StatementRunning;     // the main window runs a statement
    std::function<void()> SaveSettings;         // writes the settings file
    std::function<QString()> PlayListID;        // CurrentPlayListID
    std::function<QString()> PlayListFilter;    // CurrentPlayListFilter
    std::function<bool()> SamplePadVisible;     // digits then belong to the sample pad
    std::function<bool()> PlayListsGridVisible; // the playlists grid (dbgplaylists) is shown
};

class TSongGridPanel : public QWidget {
    Q_OBJECT
public:
    explicit TSongGridPanel(const TSongGridHost& host, QWidget* parent = nullptr);
    ~TSongGridPanel() override;

    TSongSearch& Search() { return FSearch; }
    TSongGridModel& Model() { return FModel; }
    TSongGridModel& LookupModel() { return FLookupModel; }
    QTableView* PlayListGrid() const { return FdbgPlayList; }
    QTableView* LookupGrid() const { return FdbgLookup; }
    // The grid the grid commands act on: the one that had the focus last.
    QTableView* ActiveGrid() const { return FActiveGrid; }
    QLineEdit* SearchEdit() const { return FedtTimedZoeken; }
    QWidget* SortBar() const { return FsbSort; }
    QList<QToolButton*> SortButtons() const { return FSortButtons; }
    QToolButton* SortButton(const QString& sortName) const;
    QTimer* SearchTimer() const { return FtmrZoeken; }
    QTimer* LookupTimer() const { return FtmrLookup; }

    // The status bar panes: filter, playlist name, type-ahead text, song count. They sit
    // under the grids until the main window moves them into its status bar.
    QList<QLabel*> StatusPanes() const;
    QLabel* PlayListNamePane() const { return Fout_spPlayListName; }
    QLabel* SongCountPane() const { return Fout_spSongCount; }

    // The sort actions that act as the buttons (with their shortcuts), the menu sorts
    // (Duration, Popularity, Import date), and the other commands for the main window's menus.
    QList<QAction*> SortActions() const { return FSortActions; }
    QList<QAction*> MenuSortActions() const { return FMenuSortActions; }
    QAction* FilterAction() const { return FactFilter; }
    QAction* SelectFieldsAction() const { return FactSelectFields; }
    QAction* FocusPlayListAction() const { return FactFocusPlayList; }
    QAction* ShowLookupAction() const { return FmniShowlookup; }
    QAction* ShowSoundexAction() const { return FmniShowSoundex; }
    // Expert mode shows the look-up menu items; without it they are hidden.
    void SetExpertMode(bool expert);
    // Rows the grids scroll per mouse-wheel step (at least 1).
    void SetMouseWheelLines(int lines);
    int MouseWheelLines() const { return FMouseWheelLines; }
    // The sort buttons take the font, and all the width of "  Jaartal  " in it.
    void SetSortButtonFont(const QFont& font);
    // What an item view adds to a cell's text on either side, as the style draws it.
    static int CellTextMargin(const QWidget* grid);

    // Builds the grid statement from the playlist, the quick search and the sort, runs it and
    // shows its rows; falls back to every available song when it fails.
    void RefreshSongGrid();
    void SortButtonClick(QToolButton* button);
    // A menu sort: always descending; the buttons keep their states.
    void MenuSort(const QString& sortName);
    void ApplyColumnSet(bool relayout);
    void LayoutColumns(QTableView* grid);
    void StretchColumns(QTableView* grid);
    void TypeAheadLocate(const QString& text, QTableView* grid = nullptr);
    void FocusPlayList();
    // The playlists grid (dbgplaylists) goes under the song grid, in the grids' area; it takes
    // its share of the height while PlayListsGridVisible says it is shown.
    void SetPlayListsGrid(QWidget* grid);
    // Shares the grid area's height: the side grids get their part, the song grid a whole
    // number of rows of the rest.
    void pnlGridsResize();
    // Opens the column chooser; the chosen columns become the current sort's column set.
    void SelectFields();
    // Clears the selections of the song grid, the lookup grid and the playlists grid.
    void ClearSelections();
    // Counts the songs the grid statement gives and shows the number.
    void UpdateSongCount();
    // The identity of the song grid's current row; empty when there is none.
    QString CurrentGUID();

    // The timers' work, callable directly.
    void tmrZoekenTimer();
    void tmrLookupTimer();

signals:
    // Enter on a grid row.
    void SongChosen(const QString& guid);
    // The song grid's current row changed.
    void CurrentSongChanged();
    // The grid statement ran (again).
    void GridRefreshed();
    // The lookup timer ran while the playlists grid is shown: it should show the memberships
    // of the current song.
    void PlayListsGridRefreshRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Busy() const;
    void BuildSortBar();
    void BuildActions();
    void ShowButtonState(QToolButton* button);
    void edtTimedZoekenChange(const QString& text);
    void dsPlayListDataChange();
    void ShowLookup(bool show, bool soundex);
    bool GridKeyPress(QTableView* grid, class QKeyEvent* event);
    void SetGridFocusColour(QTableView* grid, bool focused);
    TSongGridModel& ModelOf(QTableView* grid);
    QString ButtonCaption(const QString& sortName) const;

    TSongGridHost FHost;
    TSongSearch FSearch;
    TSongGridModel FModel;
    TSongGridModel FLookupModel;
    TAdsQuery FLookupQuery;
    // Per grid: which columns share the free width.
    QHash<const QTableView*, QList<bool>> FFlexible;
    int FRememberedWidth = -1;
    quint64 FRefreshGeneration = 0;

    QWidget* FsbSort = nullptr;
    QList<QToolButton*> FSortButtons;
    QLineEdit* FedtTimedZoeken = nullptr;
    QWidget* FpnlGridArea = nullptr;
    QTableView* FdbgPlayList = nullptr;
    QTableView* FdbgLookup = nullptr;
    QTableView* FActiveGrid = nullptr;
    QWidget* FdbgPlaylists = nullptr;
    QTimer* FtmrZoeken = nullptr;
    QTimer* FtmrLookup = nullptr;
    QTimer* FtmrResetFilter = nullptr;
    QLabel* Fout_spFilter = nullptr;
    QLabel* Fout_spPlayListName = nullptr;
    QLabel* FspZoekString = nullptr;
    QLabel* Fout_spSongCount = nullptr;

    QList<QAction*> FSortActions;
    QList<QAction*> FMenuSortActions;
    QAction* FactFilter = nullptr;
    QAction* FactSelectFields = nullptr;
    QAction* FactFocusPlayList = nullptr;
    QAction* FmniShowlookup = nullptr;
    QAction* FmniShowSoundex = nullptr;
    int FMouseWheelLines = 1;
    int FWheelRemainder = 0; // eighths of a degree not yet scrolled
};
