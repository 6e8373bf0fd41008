// The main window's peak file commands on the batch frame: "Make Waves" has each chosen song
// without a peak file loaded onto the free deck and waits for its peaks before the next one;
// "Cleanup wave directory" moves every peak file that belongs to none of the chosen songs to
// the trash.
#include "fmMain.h"
#include "uBatchCommands.h"
#include "uPeak.h"
#include "uPeakCommands.h"
#include "uRecordStruct.h"
#include "uSongWalk.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <memory>

namespace {
// The peak file a row's song has or would have; empty for a row without a real identity,
// which names no file.
QString RowPeakFile(const TSongRow& row) {
    const QString guid = row.Field(QStringLiteral("MP3GUID"));
    return IsMP3GUID(guid) ? PeakFileNameFor(guid) : QString();
}
} // namespace

void TfrmMain::CreateWaveCommands() {
    auto* makeWaves = new QAction(QStringLiteral("Make Waves"), this);
    makeWaves->setObjectName(QStringLiteral("actMakeWaves"));
    connect(makeWaves, &QAction::triggered, this, &TfrmMain::actMakeWavesExecute);
    FBatch->MassTaggerMenu()->addAction(makeWaves);

    auto* cleanup = new QAction(QStringLiteral("Cleanup wave directory"), this);
    cleanup->setObjectName(QStringLiteral("actCleanupWaveDir"));
    connect(cleanup, &QAction::triggered, this, &TfrmMain::actCleanupWaveDirExecute);
    FmniTools->addAction(cleanup);
    // The tools are a submenu of the song grid's context menu.
    if (!FBatch->ContextMenu()->actions().contains(FmniTools->menuAction()))
        FBatch->ContextMenu()->addMenu(FmniTools);
}

void TfrmMain::actMakeWavesExecute() {
    const TWaveLoad load = [this](const TWaveSong& song) { return LoadForWaves(song); };
    FBatch->ApplyToSongs(
        PeakTexts::MakeWavesQuestion, {[this, load](const TSongRow& row, const QStringList&) {
            PeakLoader* loader =
                StartWaves({row.Field(QStringLiteral("Filename")), RowPeakFile(row)}, load);
            if (!loader)
                return false;
            // The next song waits until this one's deck has its peaks.
            FBatch->HoldWalkUntil(loader, &PeakLoader::peaksDone);
            return true;
        }},
        QString(), false, true);
}

void TfrmMain::actCleanupWaveDirExecute() {
    auto cleanup = std::make_shared<std::unique_ptr<TPeakCleanup>>();
    FBatch->ApplyToSongs(
        PeakTexts::CleanupQuestion, {[cleanup](const TSongRow& row, const QStringList&) {
            const QString peakFile = RowPeakFile(row);
            return !peakFile.isEmpty() && (*cleanup)->Keep(peakFile);
        }},
        QString(), false, true,
        [cleanup] {
            // The folder is listed once the songs are chosen.
            *cleanup = std::make_unique<TPeakCleanup>(PeakFolder());
            return true;
        },
        [this, cleanup](bool completed) {
            // A walk stopped half-way has not struck off the peak files of the songs it did
            // not reach: nothing goes then.
            if (!completed)
                return;
            QLabel* info = FBatch->InfoPane();
            (*cleanup)->Trash([info](const QString& text) { info->setText(text); });
        });
}
