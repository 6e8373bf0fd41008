/*
 * Builds the song list panel: a sort bar, a timed filter edit, the song grid with an optional
 * artist lookup grid below it, room for a playlists grid supplied from outside, and a row of
 * status labels. A sort button, a sort action or a settled filter edit changes FSearch and ends in
 * RefreshSongGrid. That method sets the data set's statement, reloads FModel, returns to the
 * remembered song and queues the row count. Row changes in the song grid restart a lookup timer,
 * which reopens FLookupQuery for the current artist and asks for a playlists grid refresh. One
 * event filter on the edit, the grids, their viewports and the grid area handles type-ahead keys,
 * whole-row wheel steps, focus colours and the hand-made layout in pnlGridsResize and
 * LayoutColumns.
 */
#include "uSongGridPanel.h"

#include "AdsError.h"
#include "ColorNames.h"
#include "fmSelectDialog.h"
#include "uDataUnit.h"
#include "uLog.h"
#include "uMessages.h"
#include "uSettings.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <exception>
#include <optional>

namespace {

// Each entry makes one sort button in BuildSortBar and, when Action is not empty, one QAction in
// BuildActions. Sort is appended to "btnSort" to form the button's object name, and SortButton
// finds the button again by that suffix.
struct TSortButtonDef {
    const char* Sort;
    const char* Caption;
    const char* Action; // empty: no action of its own
    const char* Shortcut;
};

// Buttons appear left to right in this order; "AutoID", "Album" and "Filename" have a button but
// no action or shortcut.
const TSortButtonDef SortButtonDefs[] = {
    {"Artist", "Artist", "actSortArtist", "Ctrl+A"},
    {"Title", "Title", "actSortTitle", "Ctrl+T"},
    {"Genre", "Genre", "actSortGenre", "Ctrl+G"},
    {"SubGenre", "Sub", "actSortSubGenre", ""},
    {"Year", "Year", "actSortYear", "Ctrl+Y"},
    {"BPM", "BPM", "actSortBPM", "Ctrl+B"},
    {"AutoID", "Order", "", ""},
    {"LastPlayed", "Last", "actSortLastPlayed", ""},
    {"Album", "Album", "", ""},
    {"Filename", "File", "", ""},
    {"Bitrate", "Bitrate", "actSortBitrate", ""},
};

// Sorts offered only as actions, with no sort button; Sort is handed to MenuSort, which passes it
// to FSearch.ApplySort.
struct TMenuSortDef {
    const char* Sort;
    const char* Name;
    const char* Caption;
    const char* Shortcut;
};

// LayoutColumns finds the Duration column's caption through the "mniSortDuration" name, so that
// entry's Name and Caption are read there too.
const TMenuSortDef MenuSortDefs[] = {
    {"Duration", "mniSortDuration", "&Duration", "Ctrl+D"},
    {"Popularity", "mniSortPopularity", "&Popularity", ""},
    {"Importdate", "mniSortImportDate", "&Import date", ""},
};

// A fixed column: its caption (empty: unchanged) and the sample text its width is made for.
struct TFixedColumn {
    QString Caption;
    QString Sample;
    // Right-aligns the column's text; in LayoutColumns only BPM sets it.
    bool Right = false;
};

// Shown as the filter edit's tooltip.
const QString SearchHint = QStringLiteral(
    "Current playlist filter.\n\nUse ~ at the start to search via \"soundex\"\nUse a . at the "
    "end to make sure artist, title or memo end with the given filter.");

QLabel* Pane(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    // Song and playlist texts are shown as they are, never as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A log line that cannot be written is not worth an error of its own here.
QColor ToQColor(TColor color) {
    // colorToRgb's value gets its top byte set to 0xFF, so the colour is opaque.
    return QColor::fromRgb(colorToRgb(color) | 0xFF000000u);
}

} // namespace

// The order of steps matters: BuildActions finds buttons built by BuildSortBar, and ApplyColumnSet
// reads FdbgLookup, so both grids must exist by then.
TSongGridPanel::TSongGridPanel(const TSongGridHost& host, QWidget* parent)
    : QWidget(parent), FHost(host) {
    setObjectName(QStringLiteral("pnlGrids"));
    // Without a data set, both models get a null query and the lookup query gets no connection;
    // with one, the lookup query shares the grid query's connection.
    TAdsQuery* gridQuery = FHost.DataSet ? FHost.DataSet->GetDataSet() : nullptr;
    if (gridQuery)
        FLookupQuery.SetConnection(gridQuery->Connection());
    // Both models get the same check, which is true while the playlist data set reports Busy.
    const auto blocked = [this] { return FHost.DataSet && FHost.DataSet->Busy(); };
    FModel.SetQuery(gridQuery, blocked);
    FLookupModel.SetQuery(&FLookupQuery, blocked);
    // Index counting is only wired up when there is a data set.
    if (TPlayListDataSet* ds = FHost.DataSet)
        FSearch.CountIndexMatches = [ds](const QString& match, qint64 limit) {
            return ds->CountIndexMatches(match, limit);
        };

    BuildSortBar();

    FedtTimedZoeken = new QLineEdit(this);
    FedtTimedZoeken->setObjectName(QStringLiteral("edtTimedZoeken"));
    FedtTimedZoeken->setToolTip(SearchHint);
    // Return, Enter and Escape in the edit are caught in eventFilter and move the focus to the
    // song grid.
    FedtTimedZoeken->installEventFilter(this);
    // Each change restarts the 250 ms search timer, so the grid is refreshed once typing pauses.
    connect(FedtTimedZoeken, &QLineEdit::textChanged, this, &TSongGridPanel::edtTimedZoekenChange);

    // The grids share this area by hand (pnlGridsResize): the song grid keeps whole rows.
    FpnlGridArea = new QWidget(this);
    FpnlGridArea->setObjectName(QStringLiteral("pnlGridArea"));
    // Resize events of this area drive pnlGridsResize through eventFilter.
    FpnlGridArea->installEventFilter(this);
    auto makeGrid = [this](const char* name, TSongGridModel& model) {
        auto* grid = new QTableView(FpnlGridArea);
        grid->setObjectName(QLatin1String(name));
        grid->setModel(&model);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->setWordWrap(false);
        grid->setTabKeyNavigation(false);
        grid->verticalHeader()->hide();
        // The same row height formula is used in pnlGridsResize, so the song grid is sized to a
        // whole number of rows.
        grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
        grid->horizontalHeader()->setStretchLastSection(false);
        grid->horizontalHeader()->setHighlightSections(false);
        // The view gets key, focus and resize events filtered, and the viewport gets wheel events,
        // which eventFilter turns into whole-row steps.
        grid->installEventFilter(this);
        grid->viewport()->installEventFilter(this);
        // Rows are dragged onto the wait list; a double-click chooses a song as Enter does.
        grid->setDragEnabled(true);
        grid->setDragDropMode(QAbstractItemView::DragOnly);
        // ModelOf picks the model from the grid, so a double-click in the lookup grid reports the
        // lookup model's MP3GUID.
        connect(grid, &QAbstractItemView::doubleClicked, this, [this, grid](const QModelIndex& i) {
            emit SongChosen(ModelOf(grid).FieldText(i.row(), QStringLiteral("MP3GUID")));
        });
        return grid;
    };
    FdbgPlayList = makeGrid("dbgPlayList", FModel);
    FdbgLookup = makeGrid("dbgLookup", FLookupModel);
    FdbgLookup->hide();
    // Type-ahead acts on FActiveGrid when no grid is given; FocusIn in eventFilter updates it.
    FActiveGrid = FdbgPlayList;
    connect(FdbgPlayList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // The model learns the current row first, then the lookup timer restarts, then
                // listeners hear of the change.
                FModel.SetCurrentRow(current.row());
                dsPlayListDataChange();
                emit CurrentSongChanged();
            });
    connect(FdbgLookup->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { FLookupModel.SetCurrentRow(current.row()); });
    // A reload also restarts the lookup timer, so the lookup follows the row the grid lands on.
    connect(&FModel, &QAbstractItemModel::modelReset, this, [this] { dsPlayListDataChange(); });

    FtmrZoeken = new QTimer(this);
    FtmrZoeken->setObjectName(QStringLiteral("tmrZoeken"));
    // tmrZoekenTimer stops this timer once the refresh runs; while Busy is true, it keeps ticking
    // every 250 ms.
    FtmrZoeken->setInterval(250);
    connect(FtmrZoeken, &QTimer::timeout, this, &TSongGridPanel::tmrZoekenTimer);
    // The lookup has a timer of its own: sharing the search's timer let a row change swallow
    // a search that was still waiting for its pause.
    FtmrLookup = new QTimer(this);
    FtmrLookup->setObjectName(QStringLiteral("tmrLookup"));
    FtmrLookup->setInterval(250);
    connect(FtmrLookup, &QTimer::timeout, this, &TSongGridPanel::tmrLookupTimer);
    FtmrResetFilter = new QTimer(this);
    FtmrResetFilter->setObjectName(QStringLiteral("tmrResetFilter"));
    FtmrResetFilter->setInterval(1000);
    connect(FtmrResetFilter, &QTimer::timeout, this, [this] {
        // Without a grid, TypeAheadLocate uses FActiveGrid. When the text is already empty it
        // returns before stopping this timer, so the stop below is still needed.
        TypeAheadLocate(QString());
        FtmrResetFilter->stop();
    });

    Fout_spFilter = Pane("out_spFilter", this);
    // The filter pane is only shown while the edit holds text.
    Fout_spFilter->hide();
    Fout_spPlayListName = Pane("out_spPlayListName", this);
    FspZoekString = Pane("spZoekString", this);
    Fout_spSongCount = Pane("out_spSongCount", this);

    BuildActions();

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(FsbSort, 1);
    top->addWidget(FedtTimedZoeken);
    auto* panes = new QHBoxLayout;
    panes->setContentsMargins(0, 0, 0, 0);
    for (QLabel* pane : StatusPanes())
        panes->addWidget(pane);
    panes->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(top);
    layout->addWidget(FpnlGridArea, 1);
    layout->addLayout(panes);

    // Loads the column set saved for the current sort without laying out column widths yet.
    ApplyColumnSet(false);
}

TSongGridPanel::~TSongGridPanel() {
    // The models read the queries while the views go away.
    FdbgPlayList->setModel(nullptr);
    FdbgLookup->setModel(nullptr);
}

void TSongGridPanel::BuildSortBar() {
    FsbSort = new QWidget(this);
    FsbSort->setObjectName(QStringLiteral("sbSort"));
    auto* bar = new QHBoxLayout(FsbSort);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(1);
    // The buttons all have the width of "  Jaartal  ": on a narrow window the last ones are
    // cut off rather than making the window wider.
    bar->setSizeConstraint(QLayout::SetNoConstraint);
    // The Ignored horizontal policy lets the bar get less width than its buttons need; the
    // buttons' fixed widths come from SetSortButtonFont.
    FsbSort->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    for (const TSortButtonDef& def : SortButtonDefs) {
        auto* button = new QToolButton(FsbSort);
        button->setObjectName(QStringLiteral("btnSort") + QLatin1String(def.Sort));
        button->setText(QLatin1String(def.Caption));
        // "tag" holds the button's sort state: ShowButtonState draws 1 and 2 bold and 2 in red,
        // and SortButtonClick never resets a button tagged -1.
        button->setProperty("tag", 0);
        // Clicking a sort button does not take the focus from the grid.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, button] { SortButtonClick(button); });
        bar->addWidget(button);
        FSortButtons.append(button);
    }
    bar->addStretch();
}

void TSongGridPanel::BuildActions() {
    for (const TSortButtonDef& def : SortButtonDefs) {
        if (!*def.Action)
            continue;
        auto* action = new QAction(QLatin1String(def.Caption), this);
        action->setObjectName(QLatin1String(def.Action));
        if (*def.Shortcut)
            action->setShortcut(QKeySequence(QLatin1String(def.Shortcut)));
        // The action calls the same click handler as its button, so keys and mouse go through the
        // same tag states.
        QToolButton* button = SortButton(QLatin1String(def.Sort));
        connect(action, &QAction::triggered, this, [this, button] { SortButtonClick(button); });
        FSortActions.append(action);
    }
    for (const TMenuSortDef& def : MenuSortDefs) {
        auto* action = new QAction(QLatin1String(def.Caption), this);
        action->setObjectName(QLatin1String(def.Name));
        if (*def.Shortcut)
            action->setShortcut(QKeySequence(QLatin1String(def.Shortcut)));
        const QString sort = QLatin1String(def.Sort);
        connect(action, &QAction::triggered, this, [this, sort] { MenuSort(sort); });
        FMenuSortActions.append(action);
    }
    FactFilter = new QAction(QStringLiteral("Selecteer &filter"), this);
    FactFilter->setObjectName(QStringLiteral("actFilter"));
    FactFilter->setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));
    // Only moves the focus; the search itself starts through the edit's text changes.
    connect(FactFilter, &QAction::triggered, this, [this] { FedtTimedZoeken->setFocus(); });
    FactSelectFields = new QAction(QStringLiteral("Select Fields"), this);
    FactSelectFields->setObjectName(QStringLiteral("actSelectFields"));
    connect(FactSelectFields, &QAction::triggered, this, &TSongGridPanel::SelectFields);
    FactFocusPlayList = new QAction(QStringLiteral("Focus playlist"), this);
    FactFocusPlayList->setObjectName(QStringLiteral("actFocusPlayList"));
    connect(FactFocusPlayList, &QAction::triggered, this, &TSongGridPanel::FocusPlayList);

    FmniShowlookup = new QAction(QStringLiteral("Show other records from selected artist"), this);
    FmniShowlookup->setObjectName(QStringLiteral("mniShowlookup"));
    FmniShowlookup->setCheckable(true);
    FmniShowSoundex = new QAction(
        QStringLiteral("Show other records from selected artist (Soundex method)"), this);
    FmniShowSoundex->setObjectName(QStringLiteral("mniShowSoundex"));
    FmniShowSoundex->setCheckable(true);
    // The checked value is the state the item already has after the click.
    connect(FmniShowlookup, &QAction::triggered, this,
            [this](bool checked) { ShowLookup(checked, false); });
    connect(FmniShowSoundex, &QAction::triggered, this,
            [this](bool checked) { ShowLookup(checked, true); });

    // Shortcuts work while the panel's window is active.
    addActions(FSortActions);
    addActions(FMenuSortActions);
    addAction(FactFilter);
}

QToolButton* TSongGridPanel::SortButton(const QString& sortName) const {
    // mid(7) drops the "btnSort" prefix set in BuildSortBar, so "btnSortLastPlayed" gives
    // "LastPlayed". The match ignores case; an unknown name gives nullptr.
    for (QToolButton* button : FSortButtons)
        if (button->objectName().mid(7).compare(sortName, Qt::CaseInsensitive) == 0)
            return button;
    return nullptr;
}

QList<QLabel*> TSongGridPanel::StatusPanes() const {
    // The order here is the order of the labels on the bottom row.
    return {Fout_spFilter, Fout_spPlayListName, FspZoekString, Fout_spSongCount};
}

bool TSongGridPanel::Busy() const {
    // A missing host callback or data set counts as not busy.
    return (FHost.StatementRunning && FHost.StatementRunning()) ||
           (FHost.DataSet && FHost.DataSet->Busy());
}

QString TSongGridPanel::ButtonCaption(const QString& sortName) const {
    QToolButton* button = SortButton(sortName);
    // Without a button, the sort name itself is the caption; with one, "LastPlayed" gives "Last"
    // from the table.
    return button ? button->text() : sortName;
}

// ---- Sorting -------------------------------------------------------------------------------

void TSongGridPanel::ShowButtonState(QToolButton* button) {
    // Tags 1 and 2 are bold and 2 is also red; any other value is plain and uses the panel's
    // window text colour.
    const int state = button->property("tag").toInt();
    QFont font = button->font();
    font.setBold(state == 1 || state == 2);
    button->setFont(font);
    QPalette pal = button->palette();
    pal.setColor(QPalette::ButtonText,
                 state == 2 ? QColor(Qt::red) : palette().color(QPalette::WindowText));
    button->setPalette(pal);
}

void TSongGridPanel::SortButtonClick(QToolButton* button) {
    if (!button || Busy())
        return;
    // The clicked button's state is read first, because the loop below resets it to 0 along with
    // the others.
    const int previous = button->property("tag").toInt();
    // Buttons tagged -1 keep their tag and their look.
    for (QToolButton* other : FSortButtons)
        if (other->property("tag").toInt() != -1) {
            other->setProperty("tag", 0);
            ShowButtonState(other);
        }
    // The new state comes from this button's tag before the reset, and it also becomes the sort
    // direction below.
    const int state = NextSortButtonState(previous);
    button->setProperty("tag", state);
    ShowButtonState(button);

    // Column sets are stored per key of the sort field. The set is only reloaded when the new sort
    // maps to a different key, so sorts that share a key keep the grid's columns.
    const QString oldKey = ColumnSetKey(FSearch.SortField);
    FSearch.ApplySort(button->objectName().mid(7));
    // -1 never equals a grid width, so the next resize of the song grid lays the columns out
    // again.
    FRememberedWidth = -1;
    if (ColumnSetKey(FSearch.SortField) != oldKey)
        ApplyColumnSet(true);
    FSearch.SortDirection = state;
    ClearSelections();
    RefreshSongGrid();
    FocusPlayList();
}

void TSongGridPanel::MenuSort(const QString& sortName) {
    // Nothing changes while busy or when FSearch rejects the name.
    if (Busy() || !FSearch.ApplySort(sortName))
        return;
    FSearch.SortDirection = 0;
    FRememberedWidth = -1;
    // Unlike a button click, a menu sort reloads the column set whatever its key is.
    ApplyColumnSet(true);
    RefreshSongGrid();
    FocusPlayList();
}

// ---- The grid statement --------------------------------------------------------------------

void TSongGridPanel::RefreshSongGrid() {
    TPlayListDataSet* ds = FHost.DataSet;
    // Without a data set and query there is nothing to refresh, and the generation is not raised.
    if (!ds || !ds->GetDataSet())
        return;
    // A count still queued from an earlier refresh now sees a newer generation and does nothing.
    ++FRefreshGeneration;
    FdbgPlayList->setUpdatesEnabled(false);
    // The current song is taken before the statement changes, so the reload below can return to
    // it.
    FSearch.RememberedGUID = CurrentGUID();

    const QString id = FHost.PlayListID ? FHost.PlayListID() : QString();
    const QString filter = FHost.PlayListFilter ? FHost.PlayListFilter() : QString();
    // The flag to restore afterwards is the settings value when there are settings, otherwise the
    // data set's own flag.
    const bool threaded =
        FHost.Settings ? FHost.Settings->Bool(QStringLiteral("ThreadedQueries")) : ds->Threaded;
    // The grid statement always runs on this thread; the previous row set is simply closed,
    // however far it was read.
    ds->Threaded = false;
    ds->SetPlayListQuery(FSearch.GridStatement(id, filter));
    // If the statement does not open, the fallback statement is loaded and the playlist name pane
    // shows the error text.
    if (!ds->GetDataSet()->IsOpen()) {
        ds->SetPlayListQuery(TSongSearch::FallbackStatement());
        Fout_spPlayListName->setText(QStringLiteral("error in query"));
    }
    ds->Threaded = threaded;

    FModel.Reload();
    if (FModel.rowCount() > 0) {
        int row = 0;
        if (!FSearch.RememberedGUID.isEmpty())
            row = qMax(0, FModel.FindRow(QStringLiteral("MP3GUID"), FSearch.RememberedGUID));
        // NoUpdate moves the current index without selecting the row; the current-row handler
        // still runs.
        FdbgPlayList->selectionModel()->setCurrentIndex(FModel.index(row, 0),
                                                        QItemSelectionModel::NoUpdate);
        FdbgPlayList->scrollTo(FModel.index(row, 0));
    }
    // With a search text, the edit's text turns red when nothing matched and goes back to the
    // normal text colour otherwise.
    if (!FSearch.SearchText.isEmpty()) {
        QPalette pal = FedtTimedZoeken->palette();
        pal.setColor(QPalette::Text,
                     FModel.rowCount() == 0 ? QColor(Qt::red) : palette().color(QPalette::Text));
        FedtTimedZoeken->setPalette(pal);
    }
    FdbgPlayList->setUpdatesEnabled(true);
    ClearSelections();
    emit GridRefreshed();

    // The count reads the whole result; it follows once the first rows are on screen, and a
    // newer refresh makes it unnecessary.
    const quint64 generation = FRefreshGeneration;
    // A zero-time single shot runs only after control returns to the event loop, so the first rows
    // are painted before the count.
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == FRefreshGeneration)
            UpdateSongCount();
    });
}

void TSongGridPanel::UpdateSongCount() {
    TPlayListDataSet* ds = FHost.DataSet;
    TAdsQuery* grid = ds ? ds->GetDataSet() : nullptr;
    // With no open query, or while busy, the pane keeps its old text.
    if (!grid || !grid->IsOpen() || ds->Busy())
        return;
    int count = -1;
    // Once the model has read every row, its row count is the total. Otherwise the statement is
    // wrapped, e.g. "Select ... from songs" becomes "Select Count(*) as Totaal from (Select ...
    // from songs)", and run on a separate query on the same connection.
    if (FModel.AllRowsRead()) {
        count = FModel.rowCount();
    } else {
        TAdsQuery query(grid->Connection());
        try {
            query.SetSQL(QStringLiteral("Select Count(*) as Totaal from (%1)").arg(grid->SQL()));
            query.Open();
            count = query.FieldByName(QStringLiteral("Totaal")).AsInteger();
        } catch (const std::exception&) {
            // No number rather than a wrong one.
        }
    }
    // A count of -1 (failure) empties the pane.
    Fout_spSongCount->setText(count < 0 ? QString()
                                        : Msg(u"STR_RECORDS_IN_PLAYLIST", {TFormatArg(count)}));
}

QString TSongGridPanel::CurrentGUID() {
    const QModelIndex current = FdbgPlayList->currentIndex();
    return current.isValid() ? FModel.FieldText(current.row(), QStringLiteral("MP3GUID"))
                             : QString();
}

void TSongGridPanel::ClearSelections() {
    FdbgPlayList->clearSelection();
    FdbgLookup->clearSelection();
    // qobject_cast gives null when no playlists grid is set or it is not an item view, and then
    // that grid is left alone.
    if (auto* playLists = qobject_cast<QAbstractItemView*>(FdbgPlaylists))
        playLists->clearSelection();
}

// ---- Quick search --------------------------------------------------------------------------

void TSongGridPanel::edtTimedZoekenChange(const QString& text) {
    FtmrZoeken->stop();
    // FSearch derives SearchText from the raw text, and the filter pane shows SearchText.
    FSearch.SetSearchEditText(text);
    Fout_spFilter->setVisible(!text.isEmpty());
    Fout_spFilter->setText(QStringLiteral("Filter : ") + FSearch.SearchText);
    FtmrZoeken->start();
}

void TSongGridPanel::tmrZoekenTimer() {
    // While a statement runs the timer stays on and tries again at its next tick.
    if (Busy())
        return;
    FtmrZoeken->stop();
    RefreshSongGrid();
}

// ---- Type-ahead ----------------------------------------------------------------------------

TSongGridModel& TSongGridPanel::ModelOf(QTableView* grid) {
    // Any grid other than the lookup grid, null included, maps to the song model.
    return grid == FdbgLookup ? FLookupModel : FModel;
}

void TSongGridPanel::TypeAheadLocate(const QString& text, QTableView* grid) {
    if (!grid)
        grid = FActiveGrid;
    // The same text twice does nothing: no timer restart and no search.
    if (text == FSearch.TypeAheadText)
        return;
    FSearch.TypeAheadText = text;
    FspZoekString->setText(text);
    if (text.isEmpty())
        FtmrResetFilter->stop();
    else
        FtmrResetFilter->start();
    QPointer<QTableView> guard(grid);
    // processEvents lets pending paints and input run first; the grid may be deleted meanwhile,
    // which the QPointer catches.
    QCoreApplication::processEvents();
    // Empty text only updates the pane. While the data set is busy the text is kept, but nothing
    // is located.
    if (!guard || text.isEmpty() || (FHost.DataSet && FHost.DataSet->Busy()))
        return;
    TSongGridModel& model = ModelOf(grid);
    // The prefix is looked up in the current sort field; a negative row means no match, and the
    // cursor stays where it is.
    const int row = model.LocatePrefix(FSearch.SortField, text);
    if (row >= 0) {
        grid->selectionModel()->setCurrentIndex(
            model.index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        grid->scrollTo(model.index(row, 0));
    }
}

bool TSongGridPanel::GridKeyPress(QTableView* grid, QKeyEvent* event) {
    // Keys with Ctrl, Alt or Meta go on to the view and to shortcuts such as Ctrl+A.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (event->key()) {
    case Qt::Key_Backspace:
        TypeAheadLocate(
            FSearch.TypeAheadText.chopped(qMin<qsizetype>(1, FSearch.TypeAheadText.size())), grid);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const QModelIndex current = grid->currentIndex();
        // Enter with no current row is still consumed.
        if (current.isValid())
            emit SongChosen(ModelOf(grid).FieldText(current.row(), QStringLiteral("MP3GUID")));
        return true;
    }
    case Qt::Key_Escape:
        TypeAheadLocate(QString(), grid);
        return true;
    default:
        break;
    }
    const QString text = event->text();
    // Keys such as the arrows and Page Down carry empty or non-printing text, so the view gets
    // them for navigation.
    if (text.isEmpty() || !text.at(0).isPrint())
        return false;
    // isDigit alone also accepts digits of other scripts; the "<= '9'" test keeps only 0 to 9, and
    // those are left for the sample pad while it is visible.
    if (text.at(0).isDigit() && text.at(0) <= u'9' && FHost.SamplePadVisible &&
        FHost.SamplePadVisible())
        return false;
    // Each printable key extends the prefix and is consumed.
    TypeAheadLocate(FSearch.TypeAheadText + text, grid);
    return true;
}

// ---- Artist lookup -------------------------------------------------------------------------

void TSongGridPanel::ShowLookup(bool show, bool soundex) {
    // The two menu items exclude each other.
    (soundex ? FmniShowlookup : FmniShowSoundex)->setChecked(false);
    // Another method or a grid shown again looks the artist up afresh.
    FSearch.LastLookupArtist.clear();
    FdbgLookup->setVisible(show);
    // The area is split again, and the next song grid resize lays out the columns again.
    FRememberedWidth = -1;
    pnlGridsResize();
    if (show) {
        // The lookup grid takes the song grid's columns before its first lookup.
        FLookupModel.SetColumns(FModel.Columns());
        dsPlayListDataChange();
    } else {
        FdbgPlayList->setFocus();
    }
}

void TSongGridPanel::dsPlayListDataChange() {
    const bool lookup = FdbgLookup && !FdbgLookup->isHidden();
    const bool playLists = FHost.PlayListsGridVisible && FHost.PlayListsGridVisible();
    // With neither the lookup grid nor the playlists grid visible, there is nothing to follow.
    if (!lookup && !playLists)
        return;
    FtmrLookup->stop();
    // Each call restarts the timer, so scrolling through rows leads to one lookup after a pause:
    // 250 ms with the lookup grid, 75 ms with only the playlists grid.
    FtmrLookup->setInterval(lookup ? 250 : 75);
    FtmrLookup->start();
}

void TSongGridPanel::tmrLookupTimer() {
    // While busy, the timer keeps running and tries again at its next tick.
    if (Busy())
        return;
    FtmrLookup->stop();
    // The playlists grid request goes out even when the lookup grid is hidden.
    if (FHost.PlayListsGridVisible && FHost.PlayListsGridVisible())
        emit PlayListsGridRefreshRequested();
    if (FdbgLookup->isHidden())
        return;
    const QModelIndex current = FdbgPlayList->currentIndex();
    const QString artist =
        current.isValid() ? FModel.FieldText(current.row(), QStringLiteral("Artist")) : QString();
    const QString sql = FSearch.LookupStatement(artist, FmniShowSoundex->isChecked());
    // An empty statement from FSearch means no new lookup, and the lookup grid keeps its rows.
    if (sql.isEmpty())
        return;
    FLookupQuery.Close();
    try {
        FLookupQuery.SetSQL(sql);
        FLookupQuery.Open();
    } catch (const std::exception& e) {
        // A failing statement is only logged; the model below is reloaded anyway.
        TryLogError(QStringLiteral("tmrLookupTimer. Error : ") + QString::fromUtf8(e.what()));
    }
    FLookupModel.Reload();
    FLookupModel.SetColumns(FModel.Columns());
    LayoutColumns(FdbgLookup);
}

// ---- Columns -------------------------------------------------------------------------------

void TSongGridPanel::ApplyColumnSet(bool relayout) {
    QStringList columns;
    // The setting is a comma-separated list: "Artist, Title,,BPM" gives Artist, Title and BPM.
    // Without settings the list is empty.
    if (FHost.Settings)
        for (const QString& name : FHost.Settings->Str(ColumnSetKey(FSearch.SortField))
                                       .split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (!name.trimmed().isEmpty())
                columns.append(name.trimmed());
    FdbgPlayList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FModel.SetColumns(columns);
    // A hidden lookup grid gets its columns in ShowLookup instead.
    if (!FdbgLookup->isHidden())
        FLookupModel.SetColumns(columns);
    FdbgPlayList->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // With relayout false, as in the constructor, only the columns are set.
    if (relayout) {
        LayoutColumns(FdbgPlayList);
        LayoutColumns(FdbgLookup);
    }
}

void TSongGridPanel::LayoutColumns(QTableView* grid) {
    TSongGridModel& model = ModelOf(grid);
    // Columns are only laid out over an open query.
    if (!model.Query() || !model.Query()->IsOpen())
        return;
    try {
        // Remembering the width lets eventFilter skip resizes that leave the width unchanged.
        FRememberedWidth = FdbgPlayList->width();
        const QFontMetrics metrics(grid->font());
        QString duration;
        // The Duration caption comes from the menu action: "&Duration" loses its '&' and becomes
        // "Duration".
        for (QAction* action : FMenuSortActions)
            if (action->objectName() == QLatin1String("mniSortDuration"))
                duration = action->text().remove(QLatin1Char('&'));
        const QStringList fields = model.Columns();
        // FFlexible records, per grid, the columns StretchColumns may widen; it is rebuilt on each
        // layout.
        QList<bool>& flexible = FFlexible[grid];
        flexible = QList<bool>(fields.size(), false);
        for (int i = 0; i < fields.size(); ++i) {
            const QString& f = fields[i];
            auto is = [&f](const char* name) {
                return f.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
            };
            auto starts = [&f](const char* name) {
                return f.startsWith(QLatin1String(name), Qt::CaseInsensitive);
            };
            // The order of tests matters: "FadeType" is tested before the wider "Fade" prefix, and
            // "Cue" matches every column name that starts with it.
            std::optional<TFixedColumn> fixed;
            if (is("Year"))
                fixed = TFixedColumn{ButtonCaption("Year"), "9999  "};
            else if (is("Genre") || is("SubGenre"))
                fixed = TFixedColumn{{}, "Death Metal  "};
            else if (is("Popularity"))
                fixed = TFixedColumn{"Pop", "Pop "};
            else if (is("BPM"))
                fixed = TFixedColumn{{}, " 145.99 ", true};
            else if (is("LastPlayed"))
                fixed = TFixedColumn{ButtonCaption("LastPlayed"), "31-12-9999 23:55:55 "};
            else if (starts("Cue"))
                fixed = TFixedColumn{{}, "99999999"};
            else if (is("Duration"))
                fixed = TFixedColumn{duration, "99999999"};
            else if (starts("FadeType"))
                fixed = TFixedColumn{"FT", "FT "};
            else if (starts("Fade"))
                fixed = TFixedColumn{{}, "99999999"};
            else if (is("Track"))
                fixed = TFixedColumn{"Trk", "99 "};
            else if (is("Memo"))
                fixed = TFixedColumn{{}, " Nederlands "};
            else if (is("BitRate"))
                fixed = TFixedColumn{{}, " VBR 256 "};
            else if (is("Encoder"))
                fixed = TFixedColumn{{}, " LAME 3.99 "};
            else if (is("Checked"))
                fixed = TFixedColumn{"Chk", " False "};
            if (fixed) {
                // An empty caption leaves the model's caption as it is.
                if (!fixed->Caption.isEmpty())
                    model.SetColumnCaption(i, fixed->Caption);
                model.SetColumnAlignment(i, (fixed->Right ? Qt::AlignRight : Qt::AlignLeft) |
                                                Qt::AlignVCenter);
                // The sample text plus the margins the style leaves around a cell's text,
                // so that "134.00" or a whole time stamp is never cut.
                grid->setColumnWidth(i, metrics.horizontalAdvance(fixed->Sample) +
                                            2 * CellTextMargin(grid));
                grid->horizontalHeader()->setSectionResizeMode(i, QHeaderView::Interactive);
                flexible[i] = false;
            } else {
                if (is("Title"))
                    model.SetColumnCaption(i, ButtonCaption("Title"));
                else if (is("Artist"))
                    model.SetColumnCaption(i, ButtonCaption("Artist"));
                // Free columns start 1 pixel wide and are widened by StretchColumns; Title and
                // Artist take their sort buttons' captions.
                grid->setColumnWidth(i, 1);
                flexible[i] = true;
            }
        }
        if (!fields.isEmpty())
            StretchColumns(grid);
    } catch (const std::exception& e) {
        TryLogError(QStringLiteral("pnlGridsResize. Error : ") + QString::fromUtf8(e.what()));
    }
}

void TSongGridPanel::StretchColumns(QTableView* grid) {
    TSongGridModel& model = ModelOf(grid);
    const int count = model.columnCount();
    const QList<bool> flex = FFlexible.value(grid);
    int used = 0;
    int flexible = 0;
    for (int i = 0; i < count; ++i) {
        // Each column adds its width, plus 1 pixel for its grid line when lines are shown.
        used += grid->columnWidth(i) + (grid->showGrid() ? 1 : 0);
        if (flex.value(i))
            ++flexible;
    }
    // Both grids here hide the vertical header, so these 11 pixels are not added for them.
    if (!grid->verticalHeader()->isHidden())
        used += 11;
    // With no free column, the fixed widths stand even if they overflow.
    if (flexible == 0)
        return;
    // Example: viewport 800, two fixed columns of 300 in all, two free ones of 1 each, grid lines
    // on. Then used = 302 + 4 = 306 and share = (800 - 306) / 2 = 247, so each free column becomes
    // 248 and the row fills 800.
    const int share = (grid->viewport()->width() - used) / flexible;
    for (int i = 0; i < count; ++i)
        if (flex.value(i))
            grid->setColumnWidth(i, qMax(1, grid->columnWidth(i) + share));
}

void TSongGridPanel::SelectFields() {
    TAdsQuery* query = FModel.Query();
    // The dialog offers the open query's field names; with no open query it can offer only the
    // columns already shown.
    const QStringList fields = query && query->IsOpen() ? query->FieldNames() : FModel.Columns();
    TfrmSelectDialog dialog(FModel.Columns(), fields, this);
    if (dialog.exec() == QDialog::Accepted)
        FModel.SetColumns(dialog.Shown());
    // Also after Cancel: the grid's columns (unchanged) become the sort's column set.
    if (FHost.Settings)
        FHost.Settings->SetValue(ColumnSetKey(FSearch.SortField),
                                 FModel.Columns().join(QLatin1Char(',')));
    if (FHost.SaveSettings)
        FHost.SaveSettings();
    FRememberedWidth = -1;
    // This reloads the set just saved and lays it out now; -1 makes the next resize lay it out
    // again.
    ApplyColumnSet(true);
}

// ---- Focus and events ----------------------------------------------------------------------

void TSongGridPanel::FocusPlayList() {
    // Does nothing while the window is hidden or the song grid is disabled or hidden.
    if (!window()->isVisible() || !FdbgPlayList->isEnabled() || FdbgPlayList->isHidden())
        return;
    // The detour through the edit means the grid gets a fresh FocusIn even when it already had the
    // focus, so eventFilter resets FActiveGrid and the header colour.
    QCoreApplication::processEvents();
    FedtTimedZoeken->setFocus();
    QCoreApplication::processEvents();
    FdbgPlayList->setFocus();
}

void TSongGridPanel::SetGridFocusColour(QTableView* grid, bool focused) {
    QPalette pal = grid->horizontalHeader()->palette();
    // The focused grid's header takes the settings' Edits colour. Without settings, or on focus
    // out, it uses the panel's window colour.
    if (focused && FHost.Settings)
        pal.setColor(QPalette::Button, ToQColor(FHost.Settings->ActiveColors().Edits));
    else
        pal.setColor(QPalette::Button, palette().color(QPalette::Window));
    grid->horizontalHeader()->setPalette(pal);
}

void TSongGridPanel::pnlGridsResize() {
    const int height = FpnlGridArea->height();
    const int width = FpnlGridArea->width();
    const bool lookup = !FdbgLookup->isHidden();
    const bool playLists = FHost.PlayListsGridVisible && FHost.PlayListsGridVisible();
    // The side grids' share: half with the lookup grid, a third with only the playlists grid.
    // The playlists grid itself is placed by its own part; here it only takes its share.
    const int side = lookup ? height / 2 : (playLists ? height / 3 : 0);
    const int row = FdbgPlayList->fontMetrics().height() + 8;
    const int chrome =
        FdbgPlayList->horizontalHeader()->sizeHint().height() + 2 * FdbgPlayList->frameWidth();
    // Example: height 600, both side grids, row 24, chrome 28. Then side = 300 and rows = (600 -
    // 300 - 28) / 24 = 11, so songHeight = 28 + 264 = 292 and rest = 308. The lookup grid gets 154
    // and the playlists grid gets 154 below it, at y 446.
    const int rows = std::max(1, (height - side - chrome) / row);
    // The grid shows at least one row and is never taller than the area.
    const int songHeight = std::min(height, chrome + rows * row);
    FdbgPlayList->setGeometry(0, 0, width, songHeight);
    // With both side grids the lookup grid takes the upper half of the side.
    const int rest = height - songHeight;
    const int lookupHeight = lookup ? (playLists ? rest / 2 : rest) : 0;
    if (lookup)
        FdbgLookup->setGeometry(0, songHeight, width, lookupHeight);
    if (FdbgPlaylists) {
        // The playlists grid is shown or hidden here to match the host's visibility callback.
        FdbgPlaylists->setVisible(playLists);
        if (playLists)
            FdbgPlaylists->setGeometry(0, songHeight + lookupHeight, width, rest - lookupHeight);
    }
}

void TSongGridPanel::SetPlayListsGrid(QWidget* grid) {
    FdbgPlaylists = grid;
    // The grid must not be null; it is moved into the grid area so that pnlGridsResize places it.
    grid->setParent(FpnlGridArea);
    pnlGridsResize();
}

int TSongGridPanel::CellTextMargin(const QWidget* grid) {
    // As QStyledItemDelegate lays out a cell's text.
    return grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
}

void TSongGridPanel::SetExpertMode(bool expert) {
    FmniShowlookup->setVisible(expert);
    FmniShowSoundex->setVisible(expert);
}

void TSongGridPanel::SetMouseWheelLines(int lines) {
    // At least one line per wheel step.
    FMouseWheelLines = qMax(1, lines);
}

void TSongGridPanel::SetSortButtonFont(const QFont& font) {
    // Every button gets the same fixed width, measured in the new font.
    const int width = QFontMetrics(font).horizontalAdvance(QStringLiteral("  Jaartal  "));
    for (QToolButton* button : FSortButtons) {
        button->setFont(font);
        button->setFixedWidth(width);
    }
}

bool TSongGridPanel::eventFilter(QObject* watched, QEvent* event) {
    auto* wheelGrid =
        event->type() == QEvent::Wheel ? qobject_cast<QTableView*>(watched->parent()) : nullptr;
    if (wheelGrid && (wheelGrid == FdbgPlayList || wheelGrid == FdbgLookup) &&
        watched == wheelGrid->viewport()) {
        // Whole rows per wheel step, as many as the settings say; a touch pad's small steps
        // add up to one.
        QTableView* grid = wheelGrid;
        // Touch pad deltas of 40 add up, and the third one reaches 120, one step. A delta of -130
        // gives one step down and keeps -10 for later, since the division truncates toward zero.
        FWheelRemainder += static_cast<QWheelEvent*>(event)->angleDelta().y();
        const int steps = FWheelRemainder / 120;
        FWheelRemainder -= steps * 120;
        if (steps != 0) {
            QScrollBar* bar = grid->verticalScrollBar();
            const int rowHeight = qMax(1, grid->verticalHeader()->defaultSectionSize());
            const int perRow =
                grid->verticalScrollMode() == QAbstractItemView::ScrollPerItem ? 1 : rowHeight;
            // A positive step moves the bar up. With 3 lines per step and ScrollPerItem, one step
            // moves 3 rows; in pixel mode it moves 3 row heights.
            bar->setValue(bar->value() - steps * FMouseWheelLines * perRow);
        }
        // The event is consumed even when steps is 0, so the view never scrolls on its own.
        return true;
    }
    if (watched == FpnlGridArea && event->type() == QEvent::Resize) {
        try {
            pnlGridsResize();
        } catch (const std::exception& e) {
            TryLogError(QStringLiteral("pnlGridsResize. Error : ") + QString::fromUtf8(e.what()));
        }
        // The resize is passed on after the area has been laid out.
        return QWidget::eventFilter(watched, event);
    }
    try {
        if (watched == FedtTimedZoeken && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
                FocusPlayList();
                return true;
            }
        }
        auto* grid = qobject_cast<QTableView*>(watched);
        if (grid && (grid == FdbgPlayList || grid == FdbgLookup)) {
            switch (event->type()) {
            case QEvent::KeyPress:
                // A false result from GridKeyPress lets the view handle the key.
                return GridKeyPress(grid, static_cast<QKeyEvent*>(event));
            case QEvent::FocusIn:
                FActiveGrid = grid;
                SetGridFocusColour(grid, true);
                break;
            case QEvent::FocusOut:
                SetGridFocusColour(grid, false);
                break;
            case QEvent::Resize:
                // Only a change of width lays the columns out again; height changes, e.g. from
                // pnlGridsResize, keep them.
                if (grid == FdbgPlayList && FdbgPlayList->width() != FRememberedWidth) {
                    LayoutColumns(FdbgPlayList);
                    if (!FdbgLookup->isHidden())
                        LayoutColumns(FdbgLookup);
                }
                break;
            default:
                break;
            }
        }
    } catch (const std::exception& e) {
        TryLogError(QStringLiteral("pnlGridsResize. Error : ") + QString::fromUtf8(e.what()));
    }
    return QWidget::eventFilter(watched, event);
}
