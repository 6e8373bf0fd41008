// The main window's part of the TCP remote server: the server is made and freed as the
// settings are applied, and its commands act on the window's decks, wait list and selection.
// Where a command needs the mixer (NEXT's fade, the transition that holds dumps back, the
// mixer's own loading rules) the mixer fills the host's function.
#include "fmMain.h"
#include "fmPlayer.h"
#include "uDeckMixer.h"
#include "uIPRemoteControl.h"
#include "uIPRemoteSettings.h"
#include "uPlayerDeck.h"
#include "uSelection.h"
#include "uWaitList.h"

namespace {
// The window's deck behind an interface pointer, or null for anything else.
PlayerDeck* DeckOf(IPlayer* player, TfrmPlayer* left, TfrmPlayer* right) {
    for (TfrmPlayer* frm : {left, right}) {
        if (frm && player == static_cast<IPlayer*>(&frm->Deck()))
            return &frm->Deck();
    }
    return nullptr;
}
} // namespace

void TfrmMain::ApplyIPRemoteSettings() {
    if (!FIPRemote) {
        TIPRemoteHost host;
        host.LeftDeck = &FfrmLeft->Deck();
        host.RightDeck = &FfrmRight->Deck();
        host.FreeDeck = [this]() -> IPlayer* {
            // The deck the wait list and the mixer load the next song into.
            return dynamic_cast<PlayerDeck*>(FFreeDeck ? FFreeDeck() : nullptr);
        };
        host.DeckPlaying = [this](IPlayer* player) {
            const PlayerDeck* deck = DeckOf(player, FfrmLeft, FfrmRight);
            return deck && deck->IsPlaying();
        };
        host.StartDeck = [this](IPlayer* player) {
            if (PlayerDeck* deck = DeckOf(player, FfrmLeft, FfrmRight))
                deck->Play();
        };
        host.PauseDeck = [this](IPlayer* player) {
            PlayerDeck* deck = DeckOf(player, FfrmLeft, FfrmRight);
            if (deck && deck->IsPlaying())
                deck->PlayPause();
        };
        host.SelectionInProgress = [this] {
            return FSelection && FSelection->SelectionInProgress();
        };
        host.SelectNextSong = [this](TRecordStruct& record) {
            if (FSelection)
                FSelection->SelectNextSong(record, true, true, false, false);
            else
                record.MP3GUID = QLatin1String(NoSongGUID);
        };
        host.LoadFreeDeck = [this](const TRecordStruct& record, const QString& reason) {
            // The mixer's loading rules once it has given them to the selection; they report
            // the load to the server themselves.
            if (FSelection && FSelection->Host().LoadSong) {
                int code = 0;
                return FSelection->Host().LoadSong(record, reason, code);
            }
            auto* deck = dynamic_cast<PlayerDeck*>(FFreeDeck ? FFreeDeck() : nullptr);
            if (!deck || deck->IsPlaying() || deck->IsLoading())
                return false;
            FIPRemote->BroadcastLoading();
            int status = 0;
            const bool loaded = FWaitList->CheckSongFile(record) && deck->LoadSong(record, status);
            // The clients are told the song the deck holds, whether the load worked or not.
            FIPRemote->SetNextRecord(loaded ? deck->GetRecord() : record);
            return loaded;
        };
        // "Fade to next player", and the transition that holds song lists back.
        host.FadeToNext = [this] {
            if (FMixer)
                FMixer->FadeToNextPlayer();
        };
        host.TransitionInProgress = [this] { return FMixer && FMixer->TransitionRunning(); };
        host.WaitListPaneOpen = [this] { return WaitListPaneOpen(); };
        host.WaitList = FWaitList.get();
        host.DatabaseFolder = FDatabaseFolder;
        FIPRemote = std::make_unique<TIPRemoteControl>(host);
    }
    FIPRemote->ApplySettings(IPRemoteSettings(Settings()));
}
