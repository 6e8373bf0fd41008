// The main window's part of the next-song selection: the selection is made over the two decks
// once they exist, follows the settings at each apply and serves "Fill waitlist".
#include "fmMain.h"
#include "uDeckMixer.h"
#include "uDeckSetup.h"
#include "uDriveLetter.h"
#include "uPlayListPanel.h"
#include "uPlayListTree.h"
#include "uSelection.h"
#include "uSongGridPanel.h"
#include "uSongSearch.h"

#include <QStatusBar>

void TfrmMain::SetDecks(IPlayer& left, IPlayer& right) {
    TSelectionHost host;
    host.BuildPlayListQuery = [this](const QString& id, const QString& filter, QStringList& lines) {
        FSongGrid->Search().BuildPlayListQuery(id, filter, lines);
    };
    host.CurrentPlayListID = [this] { return CurrentPlayListID; };
    // The playlist tree: a list by its ID, the list chosen last, and its play format flag.
    host.FindPlaylist = [this](const QString& id, TSelectionPlaylist& list) {
        return FindSelectionPlaylist(FPlayListTree.get(), id, list);
    };
    host.ChosenPlayListID = [this] {
        const TPlayListNode* node = FPlayListPanel ? FPlayListPanel->SelectedNode() : nullptr;
        return node ? node->Data.ID : QString();
    };
    host.PlaylistUsesPlayformat = [this] { return CurrentUsePlayformat; };
    host.ProgramDrive = [] { return ProgramDrive(); };
    host.StatusText = [this] { return statusBar()->currentMessage(); };
    host.SetStatus = [this](const QString& text) { statusBar()->showMessage(text); };
    host.MarkFileOffline = [this](const QString& fileName) { MarkFileOffline(fileName); };
    // The mixer's deck rules and loads; it is made after the selection.
    host.FreeDeck = [this]() -> IPlayer* { return FMixer ? FMixer->FreeDeck() : nullptr; };
    host.CurrentDeck = [this]() -> IPlayer* { return FMixer ? FMixer->Incoming() : nullptr; };
    host.DeckPlaying = [](IPlayer* deck) { return TDeckMixer::IsPlaying(deck); };
    host.LoadSong = [this](const TRecordStruct& record, const QString& reason, int& code) {
        return FMixer && FMixer->LoadRecord(record, reason, code);
    };
    // The selection tells the remote clients (through the mixer's host) when it searches.
    host.BroadcastSearching = [this] {
        if (FMixer && FMixer->Host().AnnounceSearching)
            FMixer->Host().AnnounceSearching();
    };
    FSelection =
        std::make_unique<TSongSelection>(*FDataSet, *FWaitList, *FPlayformats, left, right, host,
                                         [] { return QDateTime::currentDateTime(); });
    ApplySelectionSettings();
    // "Fill waitlist": the selection without the wait list, quiet.
    SetSongSelector([this](TRecordStruct& record) {
        FSelection->SelectNextSong(record, false, false, false, true);
    });
}

void TfrmMain::MarkFileOffline(const QString& fileName) {
    MarkFileUnavailable(*FDataSet, fileName);
    FSongGrid->RefreshSongGrid();
}

void TfrmMain::ApplySelectionSettings() {
    if (FSelection)
        FSelection->ApplySettings(SelectionSettingsFrom(Settings()));
}
