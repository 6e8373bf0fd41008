/*
 * Connects the mixer's host callbacks to the IP remote-control server and fills the remote's host
 * with deck, mixer and selection callbacks. The server, mixer and selection are fetched through
 * getter functions each time a callback runs. When one is absent, the callback does nothing or
 * answers false, null or NoSongGUID. The two decks are captured by reference, so they must outlive
 * both host objects.
 */
#include "uRemoteWiring.h"

#include "uDeckMixer.h"
#include "uIPRemoteControl.h"
#include "uPlayerDeck.h"
#include "uSelection.h"

namespace {
// Matches a player to one of the two decks by address. Any other pointer, including null, gives
// null, and the deck callbacks then do nothing or answer false.
PlayerDeck* DeckOf(IPlayer* player, PlayerDeck& left, PlayerDeck& right) {
    if (player == static_cast<IPlayer*>(&left))
        return &left;
    if (player == static_cast<IPlayer*>(&right))
        return &right;
    return nullptr;
}
} // namespace

void ConnectMixerToRemote(TMixerHost& host, std::function<TIPRemoteControl*()> remote,
                          PlayerDeck& left, PlayerDeck& right) {
    // Both decks hold their peaks while a transition runs. Server dumps resume only once it has
    // ended, when running is false.
    host.TransitionChanged = [remote, &left, &right](bool running) {
        left.HoldPeaks(running);
        right.HoldPeaks(running);
        if (TIPRemoteControl* server = remote(); server && !running)
            server->ResumeDumps();
    };
    host.AnnounceNow = [remote](IPlayer* deck) {
        if (TIPRemoteControl* server = remote(); server && deck)
            server->SetCurrent(deck->GetRecord());
    };
    host.AnnounceNext = [remote](const TRecordStruct& record) {
        if (TIPRemoteControl* server = remote())
            server->SetNextRecord(record);
    };
    host.AnnounceLoading = [remote](IPlayer*) {
        if (TIPRemoteControl* server = remote())
            server->BroadcastLoading();
    };
    host.AnnounceStarted = [remote](IPlayer* deck) {
        if (TIPRemoteControl* server = remote(); server && deck)
            server->SongStarted(deck->GetRecord());
    };
    host.AnnounceSearching = [remote] {
        if (TIPRemoteControl* server = remote())
            server->BroadcastSearching();
    };
}

void FillRemoteHost(TIPRemoteHost& host, PlayerDeck& left, PlayerDeck& right,
                    std::function<TDeckMixer*()> mixer,
                    std::function<TSongSelection*()> selection) {
    host.LeftDeck = &left;
    host.RightDeck = &right;
    host.FreeDeck = [mixer]() -> IPlayer* {
        TDeckMixer* m = mixer();
        return m ? m->FreeDeck() : nullptr;
    };
    // A player that is not one of the two decks counts as not playing.
    host.DeckPlaying = [&left, &right](IPlayer* player) {
        const PlayerDeck* deck = DeckOf(player, left, right);
        return deck && deck->IsPlaying();
    };
    host.StartDeck = [&left, &right](IPlayer* player) {
        if (PlayerDeck* deck = DeckOf(player, left, right))
            deck->Play();
    };
    // Only a playing deck is toggled, so PlayPause never starts a paused deck here.
    host.PauseDeck = [&left, &right](IPlayer* player) {
        PlayerDeck* deck = DeckOf(player, left, right);
        if (deck && deck->IsPlaying())
            deck->PlayPause();
    };
    host.FadeToNext = [mixer] {
        if (TDeckMixer* m = mixer())
            m->FadeToNextPlayer();
    };
    host.TransitionInProgress = [mixer] {
        TDeckMixer* m = mixer();
        return m && m->TransitionRunning();
    };
    host.SelectionInProgress = [selection] {
        TSongSelection* s = selection();
        return s && s->SelectionInProgress();
    };
    // Without a selection object, the record is marked with NoSongGUID rather than left unchanged.
    host.SelectNextSong = [selection](TRecordStruct& record) {
        if (TSongSelection* s = selection())
            s->SelectNextSong(record, true, true, false, false);
        else
            record.MP3GUID = QLatin1String(NoSongGUID);
    };
    host.LoadFreeDeck = [selection](const TRecordStruct& record, const QString& reason) {
        TSongSelection* s = selection();
        // This gives false when there is no selection or no LoadSong callback. The code that
        // LoadSong writes is discarded.
        if (!s || !s->Host().LoadSong)
            return false;
        int code = 0;
        return s->Host().LoadSong(record, reason, code);
    };
}
