// The main window's commands that change many songs at once, with their shared frame: the
// apply dialog (selection, playlist or all records), the confirmation, and a walk over the
// songs with a count of done and skipped ones, one song per turn of the event loop. Also the
// update of known songs from a playlist file. The per-song work is TSongImport's.
#pragma once

#include "uSongWalk.h"

#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class QProgressBar;
class QTimer;
class TAdsPlayListDataSet;
class TfrmImportExport;
class TfrmToepassen;
class TSongGridPanel;
class TSongImport;

// What the commands need from the main window.
struct TBatchHost {
    QMainWindow* Window = nullptr;
    TSongGridPanel* Grid = nullptr;
    TAdsPlayListDataSet* DataSet = nullptr;
    TSongImport* Import = nullptr;
    // Runs one statement of the window's own (silent, logged).
    std::function<bool(const QString&)> ExecuteSQL;
};

class TBatchCommands : public QObject {
    Q_OBJECT
public:
    TBatchCommands(const TBatchHost& host, QObject* parent);
    ~TBatchCommands() override;

    // The song grid's context menu and its "Mass Tagger" submenu; the "Import/Export" menu of
    // the menu bar.
    QMenu* ContextMenu() const { return FpmuMain; }
    QMenu* MassTaggerMenu() const { return FmniMassTagger; }
    QMenu* ImportExportMenu() const { return FmniImportExport; }
    QAction* ReReadTagsAction() const { return FactReReadTags; }
    QAction* ScanFileNameAction() const { return FactScanFileName; }
    QAction* ImportInfoAction() const { return FactImportInfo; }
    TfrmToepassen* ApplyDialog() const { return FfrmToepassen; }
    TfrmImportExport* FieldDialog() const { return FfrmImportExport; }
    QLabel* InfoPane() const { return Fout_spInfo; }

    // The file the import-info command reads; the open-file dialog unless a test answers.
    std::function<QString()> ChoosePlaylistFile;

    // The frame of every batch command: the apply dialog asks for the songs, then prepare
    // (when given) says whether to go on, the confirmation follows when confirm is set, then
    // the walk starts (or, for all records, the all-records statement runs when there is
    // one). False when the user cancelled or prepare said no. finished (when given) is called
    // once the walk has ended, with whether it reached its last row.
    using TWalkFinished = std::function<void(bool completed)>;
    bool ApplyToSongs(const QString& question, const QList<TSongStep>& steps,
                      const QString& allRecordsSql, bool confirm, bool refresh,
                      const std::function<bool()>& prepare = {}, TWalkFinished finished = {});
    // The walk of the grid's selected rows, and of a statement's rows ("PLAYLIST": the grid's
    // statement; "ALL": every song) in a query of its own.
    void WalkSelection(const QList<TSongStep>& steps, bool refresh);
    void WalkQuery(const QString& source, const QList<TSongStep>& steps);

    void actReReadTagsExecute();
    void actScanFileNameExecute();
    void actImportInfoExecute();

    // For a step whose work goes on after it returned: the walk waits until sender's signal
    // comes (or Escape). A signal that comes after the walk moved on or ended is ignored.
    template <class Sender, class Signal> void HoldWalkUntil(const Sender* sender, Signal signal) {
        HoldWalk();
        connect(
            sender, signal, this,
            [this, serial = FHoldSerial] {
                if (serial == FHoldSerial)
                    ResumeWalk();
            },
            Qt::SingleShotConnection);
    }

    // A walk or an info import is running.
    bool Busy() const;
    TSongWalk& Walk() { return FWalk; }
    // Escape: the running walk stops after the current song.
    void Escape();

signals:
    // A walk or an info import ended.
    void Finished();

private:
    void StartWalk(bool selection, bool refresh);
    void HoldWalk();
    void ResumeWalk();
    void WalkStep();
    void FinishWalk();
    void InfoStep();
    void FinishInfo();
    void ShowProgress(int position, int maximum);
    void HideProgress();
    // The chosen rows of the song grid in grid order (the current one when fewer than two).
    QList<int> ChosenRows(bool* several) const;
    TSongRow GridRow(int row) const;

    TBatchHost FHost;
    TSongWalk FWalk;
    bool FWalkSelection = false;
    bool FWalkRefresh = false;
    bool FStepping = false;
    bool FInfoRunning = false;
    // Counts the holds, so that a late signal of an earlier one releases nothing.
    quint64 FHoldSerial = 0;
    TWalkFinished FWalkFinished;
    // Where the grid goes back to after a selection walk: the first identity, else the second.
    QString FReturnGUID;
    QString FReturnGUID2;
    QTimer* FtmrWalk;
    QProgressBar* FpbWalk;
    QLabel* Fout_spInfo;
    TfrmToepassen* FfrmToepassen;
    TfrmImportExport* FfrmImportExport;
    QMenu* FpmuMain;
    QMenu* FmniMassTagger;
    QMenu* FmniReRead;
    QMenu* FmniImportExport;
    QAction* FactReReadTags;
    QAction* FactScanFileName;
    QAction* FactImportInfo;
};
