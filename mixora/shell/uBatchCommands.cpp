/*
 * Runs the main window's commands that change many songs at once, and the import of song info from
 * a playlist file. The constructor builds the actions, the grid's context menu, the Import/Export
 * menu and the status-bar progress bar and info label. ApplyToSongs asks which songs to use, may
 * call prepare and ask for confirmation, then starts either a walk over chosen grid rows
 * (WalkSelection) or over a statement's rows (WalkQuery), both through StartWalk. One
 * zero-interval timer drives either WalkStep or InfoStep; FStepping keeps a step from starting
 * again inside itself. FinishWalk and FinishInfo restore the cursor, progress bar and grid, then
 * emit Finished.
 */
#include "uBatchCommands.h"

#include "fmImportExport.h"
#include "fmToepassen.h"
#include "uDataUnit.h"
#include "uDialogs.h"
#include "uErrorHandler.h"
#include "uImport.h"
#include "uLog.h"
#include "uMessages.h"
#include "uSongGridPanel.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <algorithm>

namespace {
// How long one turn of the info import may take before the window runs again.
constexpr int kInfoSliceMs = 20;
} // namespace

TBatchCommands::TBatchCommands(const TBatchHost& host, QObject* parent)
    : QObject(parent), FHost(host) {
    // The window is used directly (status bar, menu bar), so the host must supply Window and Grid
    // before this object is built.
    QMainWindow* window = FHost.Window;
    FfrmToepassen = new TfrmToepassen(window);
    FfrmImportExport = new TfrmImportExport(window);

    FtmrWalk = new QTimer(this);
    FtmrWalk->setObjectName(QStringLiteral("tmrWalk"));
    // With interval 0 the timer fires on each pass of the event loop, so the window handles its
    // events between steps.
    FtmrWalk->setInterval(0);
    connect(FtmrWalk, &QTimer::timeout, this, [this] {
        // The walk and the info import share this one timer; FInfoRunning chooses which step it
        // drives, and Busy keeps the two from running together.
        if (FInfoRunning)
            InfoStep();
        else
            WalkStep();
    });
    FpbWalk = new QProgressBar(window);
    FpbWalk->setObjectName(QStringLiteral("pbWalk"));
    FpbWalk->hide();
    Fout_spInfo = new QLabel(window);
    Fout_spInfo->setObjectName(QStringLiteral("out_spInfo"));
    Fout_spInfo->setTextFormat(Qt::PlainText);
    // The progress bar stays hidden until ShowProgress swaps it in for the playlist name pane.
    window->statusBar()->addWidget(FpbWalk);
    window->statusBar()->addWidget(Fout_spInfo);

    FactReReadTags = new QAction(QStringLiteral("Re-Read MP3 info into database"), window);
    FactReReadTags->setObjectName(QStringLiteral("actReReadTags"));
    connect(FactReReadTags, &QAction::triggered, this, &TBatchCommands::actReReadTagsExecute);
    FactScanFileName =
        new QAction(QStringLiteral("Scan filename for artist and title info"), window);
    FactScanFileName->setObjectName(QStringLiteral("actScanFileName"));
    connect(FactScanFileName, &QAction::triggered, this, &TBatchCommands::actScanFileNameExecute);
    FactImportInfo = new QAction(QStringLiteral("Import info from Mixora playlist"), window);
    FactImportInfo->setObjectName(QStringLiteral("actImportInfo"));
    connect(FactImportInfo, &QAction::triggered, this, &TBatchCommands::actImportInfoExecute);

    // The song grid's context menu with the "Mass Tagger" commands.
    QTableView* grid = FHost.Grid->PlayListGrid();
    FpmuMain = new QMenu(window);
    FpmuMain->setObjectName(QStringLiteral("pmuMain"));
    FmniMassTagger = FpmuMain->addMenu(QStringLiteral("Mass Tagger"));
    FmniMassTagger->setObjectName(QStringLiteral("mniMassTagger"));
    FmniReRead = FmniMassTagger->addMenu(QStringLiteral("Re-Read MP3 info into database"));
    FmniReRead->setObjectName(QStringLiteral("mniReReadMP3Info"));
    FmniReRead->addAction(FactReReadTags);
    FmniMassTagger->addAction(FactScanFileName);
    // Without CustomContextMenu the grid sends no customContextMenuRequested; the point it sends
    // is in viewport coordinates, hence the mapping through the viewport.
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this, grid](const QPoint& at) { FpmuMain->popup(grid->viewport()->mapToGlobal(at)); });

    FmniImportExport = window->menuBar()->addMenu(QStringLiteral("Import/Export"));
    FmniImportExport->setObjectName(QStringLiteral("mniImportExport"));
    FmniImportExport->addAction(FactImportInfo);

    // The default opens a file dialog filtered to *.MXRPLY; a cancelled dialog gives an empty
    // string, which actImportInfoExecute treats as "stop".
    ChoosePlaylistFile = [window] {
        return QFileDialog::getOpenFileName(window, QStringLiteral("Select playlist file"),
                                            QString(),
                                            QStringLiteral("Mixora Playlist file (*.MXRPLY)"));
    };
}

TBatchCommands::~TBatchCommands() = default;

bool TBatchCommands::Busy() const {
    return FWalk.Walking() || FInfoRunning;
}

void TBatchCommands::Escape() {
    FWalk.Continue = false;
    // A walk waiting for a step's work stops now; that work goes on where it runs.
    if (FWalk.Held)
        ResumeWalk();
    // The info import is asked to stop through the import's own Running flag.
    if (FInfoRunning)
        FHost.Import->Running = false;
}

// ---- The frame -------------------------------------------------------------------------------

QList<int> TBatchCommands::ChosenRows(bool* several) const {
    // Example: selected rows 9, 2, 5 give [2, 5, 9] with several true; one selected row 4 while
    // the current row is 7 gives [7]; no selection and no current row gives an empty list.
    QTableView* grid = FHost.Grid->PlayListGrid();
    QList<int> rows;
    if (grid->selectionModel())
        for (const QModelIndex& index : grid->selectionModel()->selectedRows())
            rows << index.row();
    std::sort(rows.begin(), rows.end());
    *several = rows.size() >= 2;
    if (!*several) {
        rows.clear();
        if (grid->currentIndex().isValid())
            rows << grid->currentIndex().row();
    }
    return rows;
}

TSongRow TBatchCommands::GridRow(int row) const {
    TSongGridModel& model = FHost.Grid->Model();
    // Each field of the model's query is copied as text, so the walk works on a snapshot taken
    // before any step changes the row; with no query the row is empty.
    TSongRow song;
    if (model.Query())
        for (const QString& field : model.Query()->FieldNames())
            song.SetField(field, model.FieldText(row, field));
    return song;
}

bool TBatchCommands::ApplyToSongs(const QString& question, const QList<TSongStep>& steps,
                                  const QString& allRecordsSql, bool confirm, bool refresh,
                                  const std::function<bool()>& prepare, TWalkFinished finished) {
    // Refused while a walk or info import runs, with the same false as a cancel.
    if (Busy())
        return false;
    const int result = FfrmToepassen->Ask(question);
    bool goOn = result != TfrmToepassen::mrCancel;
    if (goOn && prepare)
        goOn = prepare();
    if (goOn && confirm) {
        QTableView* grid = FHost.Grid->PlayListGrid();
        // The message counts the grid's selected rows whatever scope was chosen: 0, 1 or the
        // number, as in "at least 3".
        const int selected =
            grid->selectionModel() ? int(grid->selectionModel()->selectedRows().size()) : 0;
        QString text = selected == 0   ? Msg(u"STR_ACTION_ON_MULTIPLE_RECORDS")
                       : selected == 1 ? Msg(u"STR_ACTION_ON_ATLEAST_ONE_RECORD")
                                       : Msg(u"STR_ACTION_ON_ALTLEAST_NUM_RECORDS", {selected});
        text +=
            QStringLiteral("\r\n") + Msg(u"STR_ARE_YOU_SURE") + QStringLiteral("\r\n") + question;
        goOn = AskYesNo(text, true);
    }
    if (goOn) {
        // Stored before the walk starts, because a one-row selection walk finishes inside
        // StartWalk and FinishWalk takes FWalkFinished then.
        FWalkFinished = std::move(finished);
        switch (result) {
        case TfrmToepassen::mrSelection:
            WalkSelection(steps, refresh);
            break;
        case TfrmToepassen::mrPlaylist:
            WalkQuery(QStringLiteral("PLAYLIST"), steps);
            break;
        // Covers mrAllRecords. When an all-records statement and ExecuteSQL exist, that one
        // statement replaces the walk; no walk starts, so finished is dropped without being
        // called.
        default:
            if (!allRecordsSql.isEmpty() && FHost.ExecuteSQL) {
                FHost.ExecuteSQL(allRecordsSql);
                FHost.Grid->RefreshSongGrid();
            } else {
                WalkQuery(QStringLiteral("ALL"), steps);
            }
        }
        // No walk ran (its statement did not open): nothing to finish.
        if (!Busy())
            FWalkFinished = nullptr;
    }
    // Runs on cancel as well, so focus goes back to the playlist every time.
    FHost.Grid->FocusPlayListAction()->trigger();
    return goOn;
}

void TBatchCommands::WalkSelection(const QList<TSongStep>& steps, bool refresh) {
    bool several = false;
    const QList<int> rows = ChosenRows(&several);
    // Nothing chosen: no walk starts, and ApplyToSongs then drops finished.
    if (rows.isEmpty())
        return;
    TSongGridModel& model = FHost.Grid->Model();
    // Where the grid goes back to: the first chosen row, else the one before it (several) or
    // after it (one), whichever is still there.
    FReturnGUID = model.FieldText(rows.first(), QStringLiteral("MP3GUID"));
    // Example: chosen rows [3, 4, 8] give identities of rows 3 and 2; a single row 6 gives rows 6
    // and 7.
    FReturnGUID2 =
        model.FieldText(several ? rows.first() - 1 : rows.first() + 1, QStringLiteral("MP3GUID"));
    QList<TSongRow> songs;
    for (int row : rows)
        songs << GridRow(row);
    FWalk.StartRows(songs, steps);
    StartWalk(true, refresh);
}

void TBatchCommands::WalkQuery(const QString& source, const QList<TSongStep>& steps) {
    QString sql = source;
    // The name is compared without case; "PLAYLIST" takes the data set's statement, lines joined
    // by newlines, and any other source is run as given.
    if (source.compare(QLatin1String("PLAYLIST"), Qt::CaseInsensitive) == 0) {
        QStringList lines;
        FHost.DataSet->GetSQL(lines);
        sql = lines.join(QLatin1Char('\n'));
    } else if (source.compare(QLatin1String("ALL"), Qt::CaseInsensitive) == 0) {
        sql = QStringLiteral("Select * From MP3");
    }
    // On failure only a log line is written; cursor, progress and timer stay as they were.
    if (!FWalk.StartQuery(FHost.DataSet->AdsConnection, sql, steps)) {
        TryLogError(QStringLiteral("Batch command : the songs could not be read [%1]").arg(sql));
        return;
    }
    Fout_spInfo->setToolTip(Msg(u"STR_OWN_DATASET"));
    // A query walk always refreshes the grid at its end.
    StartWalk(false, true);
}

void TBatchCommands::StartWalk(bool selection, bool refresh) {
    FWalkSelection = selection;
    FWalkRefresh = refresh;
    // Paired with restoreOverrideCursor in FinishWalk, and updates turned off here are turned on
    // there.
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    if (selection)
        FHost.Grid->PlayListGrid()->setUpdatesEnabled(false);
    ShowProgress(0, FWalk.Total);
    // A single-row selection walk runs synchronously; larger walks run on the timer.
    if (selection && FWalk.Total < 2) {
        // The current row alone: its steps at once, without a count.
        WalkStep();
        return;
    }
    FtmrWalk->start();
}

void TBatchCommands::HoldWalk() {
    // Bumping the serial makes the resume connection of any earlier hold stale; stopping the timer
    // keeps steps from running while held.
    ++FHoldSerial;
    FWalk.Held = true;
    FtmrWalk->stop();
}

void TBatchCommands::ResumeWalk() {
    // Bumped on resume too, so after Escape resumes a held walk, the hold's later signal no longer
    // matches and resumes nothing.
    ++FHoldSerial;
    FWalk.Held = false;
    if (FWalk.Walking())
        FtmrWalk->start();
}

void TBatchCommands::WalkStep() {
    // A step's statement may let events run, this timer among them.
    if (FStepping)
        return;
    FStepping = true;
    const auto stepping = qScopeGuard([this] { FStepping = false; });
    bool more = false;
    try {
        // Step says whether rows remain; on false the walk ends below.
        more = FWalk.Step();
    } catch (const std::exception& e) {
        // The walk is ended and the window restored before the error is reported.
        FWalk.End();
        FinishWalk();
        // A query walk ends quietly; a selection walk's error goes to the error handler.
        if (FWalkSelection)
            ReportUnhandledError(e);
        return;
    }
    // A one-row selection walk shows no count; every other walk shows the walk's count text after
    // each step.
    if (!FWalkSelection || FWalk.Total >= 2)
        Fout_spInfo->setText(FWalk.CountText());
    ShowProgress(FWalk.Position, FWalk.Total);
    if (!more)
        FinishWalk();
}

void TBatchCommands::FinishWalk() {
    FtmrWalk->stop();
    if (FWalkSelection) {
        QTableView* grid = FHost.Grid->PlayListGrid();
        // The current row is then found by identity, because a refresh can move or drop the walked
        // rows; NoUpdate makes it current without selecting it.
        grid->clearSelection();
        if (FWalkRefresh)
            FHost.Grid->RefreshSongGrid();
        TSongGridModel& model = FHost.Grid->Model();
        int row =
            FReturnGUID.isEmpty() ? -1 : model.FindRow(QStringLiteral("MP3GUID"), FReturnGUID);
        if (row < 0 && !FReturnGUID2.isEmpty())
            row = model.FindRow(QStringLiteral("MP3GUID"), FReturnGUID2);
        if (row >= 0 && grid->selectionModel())
            grid->selectionModel()->setCurrentIndex(model.index(row, 0),
                                                    QItemSelectionModel::NoUpdate);
        // Updates come back last, so the grid repaints once with the new current row.
        grid->setUpdatesEnabled(true);
    } else {
        Fout_spInfo->setToolTip(QString());
        FHost.Grid->RefreshSongGrid();
    }
    HideProgress();
    QGuiApplication::restoreOverrideCursor();
    // std::exchange empties FWalkFinished before the call, so it runs at most once and may start a
    // new command that stores its own callback.
    if (const TWalkFinished finished = std::exchange(FWalkFinished, nullptr))
        finished(FWalk.Completed());
    emit Finished();
}

void TBatchCommands::ShowProgress(int position, int maximum) {
    // Only the first call swaps the panes; later calls only move the range and value.
    if (FpbWalk->isHidden()) {
        FHost.Grid->PlayListNamePane()->hide();
        FpbWalk->show();
    }
    FpbWalk->setRange(0, maximum);
    FpbWalk->setValue(position);
}

void TBatchCommands::HideProgress() {
    FpbWalk->hide();
    // reset clears the value so the next command starts from an empty bar.
    FpbWalk->reset();
    FHost.Grid->PlayListNamePane()->show();
}

// ---- The commands ----------------------------------------------------------------------------

void TBatchCommands::actReReadTagsExecute() {
    // The field choice is asked before the apply dialog; cancelling it ends the command. No
    // all-records statement is given, so "all records" walks every song.
    if (Busy() || !FfrmImportExport->Choose(FHost.Import->FieldChoice))
        return;
    TSongImport* import = FHost.Import;
    ApplyToSongs(Msg(u"STR_IMPORT_MP3_TAGS"), {[import](const TSongRow& row, const QStringList&) {
                     return import->ReReadTags(row.Field(QStringLiteral("MP3GUID")),
                                               row.Field(QStringLiteral("Filename")));
                 }},
                 QString(), true, true);
}

void TBatchCommands::actScanFileNameExecute() {
    TSongImport* import = FHost.Import;
    ApplyToSongs(Msg(u"STR_SCAN_FILENAME"), {[import](const TSongRow& row, const QStringList&) {
                     // A row without a file name would name every such row in its statement.
                     const QString file = row.Field(QStringLiteral("Filename"));
                     // The step's result is false for an empty file name, and ScanFileName is
                     // never called with one.
                     return !file.isEmpty() && import->ScanFileName(file);
                 }},
                 QString(), false, true);
}

void TBatchCommands::actImportInfoExecute() {
    TSongImport* import = FHost.Import;
    // Order of the questions: confirm, choose fields, choose file, then check that the file
    // exists.
    if (Busy() || import->Running)
        return;
    if (!AskYesNo(QStringLiteral("Import MP3 info from Mixora playlist file?"), true) ||
        !FfrmImportExport->Choose(import->FieldChoice))
        return;
    const QString file = ChoosePlaylistFile ? ChoosePlaylistFile() : QString();
    if (file.isEmpty())
        return;
    if (!QFileInfo(file).isFile()) {
        ShowMessageBox(QStringLiteral("File not found [%1]").arg(file));
        return;
    }
    import->OnProgress = [this](int position, int maximum) { ShowProgress(position, maximum);
};
// A negative result means the file could not be read; only a log line follows.
if (import->StartInfo(file) < 0) {
    TryLogError(QStringLiteral("Import info : cannot read [%1]").arg(file));
    return;
}
FInfoRunning = true;
QGuiApplication::setOverrideCursor(Qt::WaitCursor);
FtmrWalk->start();
}

// Each timer turn runs StepInfo repeatedly until it reports the end, the import pauses, or
// kInfoSliceMs passes; with 3 ms steps that is about seven steps per turn.
void TBatchCommands::InfoStep() {
    if (FStepping)
        return;
    FStepping = true;
    const auto stepping = qScopeGuard([this] { FStepping = false; });
    TSongImport* import = FHost.Import;
    bool more = true;
    QElapsedTimer slice;
    slice.start();
    try {
        // The do-while runs at least one step per turn even when the slice is already spent.
        do
            more = import->StepInfo(*FHost.DataSet);
        while (more && !import->Paused && slice.elapsed() < kInfoSliceMs);
    } catch (const std::exception& e) {
        import->Running = false;
        more = false;
        TryLogError(QStringLiteral("Import info : ") + QString::fromLocal8Bit(e.what()));
    }
    if (!more)
        FinishInfo();
}

void TBatchCommands::FinishInfo() {
    FtmrWalk->stop();
    FInfoRunning = false;
    // Unhooked before the bar is hidden, so later progress reports do not show it again.
    FHost.Import->OnProgress = nullptr;
    HideProgress();
    FHost.Grid->RefreshSongGrid();
    QGuiApplication::restoreOverrideCursor();
    emit Finished();
}
