/*
 * Connects the remote server to the program's decks, wait list and mixer. ApplySettings makes or
 * frees a TIPRemote and binds each of its command events to a handler here. Each handler acts only
 * through the host's functions, and a function left empty is skipped. The reports are passed on
 * only while a server exists. Song-list requests become RemoteDump objects kept in FDumps: each
 * client's dumps run one at a time, in the order they were asked for, and the next one starts when
 * the one before it finishes. PAUSE remembers the deck it paused, so a later PLAY resumes that
 * deck.
 */
#include "uIPRemoteControl.h"

#include "uIPRemote.h"
#include "uLog.h"
#include "uMixoraInterface.h"
#include "uRecordStruct.h"
#include "uRemoteDump.h"
#include "uRemoteSongs.h"
#include "uWaitList.h"

#include <algorithm>

namespace {
// A record the selection filled with a song (not "-1" none, "-2" not found, "0" file gone).
bool IsSong(const TRecordStruct& record) {
    // An empty GUID also counts as no song, so a record that SelectNextSong left untouched is
    // treated like a failed search.
    return !record.MP3GUID.isEmpty() && record.MP3GUID != QLatin1String(NoSongGUID) &&
           record.MP3GUID != QLatin1String(SongNotFoundGUID) &&
           record.MP3GUID != QLatin1String("0");
}
} // namespace

TIPRemoteControl::TIPRemoteControl(const TIPRemoteHost& host, QObject* parent)
    : QObject(parent), FHost(host) {}

TIPRemoteControl::~TIPRemoteControl() {
    FreeServer();
}

void TIPRemoteControl::ApplySettings(const TIPRemoteSettings& settings) {
    if (!settings.Enabled) {
        FreeServer();
        return;
    }
    QStringList rejected;
    // Entries that do not parse are logged and dropped; the entries that do parse still apply.
    const RemoteNetworks allowed = RemoteNetworks::parse(settings.Allow, &rejected);
    for (const QString& entry : rejected)
        TryLogError(QStringLiteral("IpRemote : [Controllers] IPRemoteAllow: \"%1\" is not a "
                                   "network; left out.")
                        .arg(OneLine(entry).left(100)));
    // The listening socket is opened in TIPRemote's constructor, so a new port needs a new server;
    // FreeServer leaves FServer null, so the code below makes one.
    if (FServer && FPort != settings.Port)
        FreeServer();
    // Same port: the running server keeps its connections, and only the allowed networks and the
    // client limit change.
    if (FServer) {
        FServer->SetAllowed(allowed);
        FServer->SetMaxClients(settings.MaxClients);
        return;
    }
    try {
        // The range check throws into the same catch, so a bad port is logged like a failed
        // listen: 70000 gives "UpdateSettings->Init IPRemote : 70000 is not a TCP port".
        if (settings.Port < 0 || settings.Port > 65535)
            throw EIPRemoteError(
                QStringLiteral("%1 is not a TCP port").arg(settings.Port).toStdString());
        TIPRemoteOptions options;
        options.Port = quint16(settings.Port);
        options.Allowed = allowed;
        options.MaxClients = settings.MaxClients;
        FServer = std::make_unique<TIPRemote>(options);
        // FPort is set only after the constructor succeeds; a failed attempt leaves FServer null,
        // so the next ApplySettings tries again.
        FPort = settings.Port;
    } catch (const std::exception& e) {
        TryLogError(QStringLiteral("UpdateSettings->Init IPRemote : ") +
                    QString::fromLocal8Bit(e.what()));
        return;
    }
    FSongs = std::make_unique<RemoteSongs>(FHost.DatabaseFolder);
    TIPRemote& server = *FServer;
    // The handlers capture this; the server that holds them is freed in FreeServer, which the
    // destructor calls, so they never outlive this object.
    server.OnNext = [this](TIPRemote*) { RemoteNext(); };
    server.OnPlay = [this](TIPRemote*) { RemotePlay(); };
    server.OnPause = [this](TIPRemote*) { RemotePause(); };
    server.OnSkip = [this](TIPRemote*) { RemoteSkip(); };
    server.OnLoad = [this](TIPRemote*, const QString& guid) { RemoteLoad(guid); };
    server.OnGetDB = [this](TIPRemote*, QTcpSocket* client) { RemoteGetDB(client); };
    server.OnGetDBRange = [this](TIPRemote*, const QStringList& fields, QTcpSocket* client) {
        RemoteGetDBRange(fields, client);
    };
    server.OnMute = [this](TIPRemote*) {
        if (FHost.Mute)
            FHost.Mute();
    };
    server.OnUnmute = [this](TIPRemote*) {
        if (FHost.Unmute)
            FHost.Unmute();
    };
    // Bound to a function that does nothing, so the event is handled and has no effect.
    server.OnArtists = [](TIPRemote*) {};
}

void TIPRemoteControl::FreeServer() {
    // The dumps send through the server and read through its song connection: they go first.
    for (const QPointer<RemoteDump>& dump : FDumps)
        delete dump.data();
    FDumps.clear();
    FServer.reset();
    FSongs.reset();
    // With FPort at -1, the next ApplySettings makes a fresh server even on the port used before.
    FPort = -1;
}

// ---- Reports

void TIPRemoteControl::SetCurrent(const TRecordStruct& song) {
    if (FServer)
        FServer->SetCurrent(song);
}

void TIPRemoteControl::SetNextRecord(const TRecordStruct& song) {
    if (FServer)
        FServer->SetNextRecord(song);
}

void TIPRemoteControl::BroadcastSearching() {
    if (FServer)
        FServer->BroadcastSearching();
}

void TIPRemoteControl::BroadcastLoading() {
    if (FServer)
        FServer->BroadcastLoading();
}

void TIPRemoteControl::BroadcastNext() {
    if (FServer)
        FServer->BroadcastNext();
}

void TIPRemoteControl::SongStarted(const TRecordStruct& song) {
    if (FServer)
        FServer->SongStarted(song);
}

// ---- Decks

bool TIPRemoteControl::Playing(IPlayer* deck) const {
    // A null deck or an unbound DeckPlaying counts as not playing.
    return deck && FHost.DeckPlaying && FHost.DeckPlaying(deck);
}

IPlayer* TIPRemoteControl::FreeDeck() const {
    return FHost.FreeDeck ? FHost.FreeDeck() : nullptr;
}

bool TIPRemoteControl::LoadFreeDeck(const TRecordStruct& record, const QString& reason) {
    return FHost.LoadFreeDeck && FHost.LoadFreeDeck(record, reason);
}

// ---- Handlers

void TIPRemoteControl::RemoteNext() {
    if (FHost.FadeToNext)
        FHost.FadeToNext();
}

void TIPRemoteControl::RemotePlay() {
    // PLAY is ignored while either deck plays.
    if (Playing(FHost.LeftDeck) || Playing(FHost.RightDeck))
        return;
    // The deck paused by the last PAUSE is resumed before the free deck is chosen; FPausedDeck is
    // not cleared here, so a later PLAY may pick the same deck again.
    IPlayer* deck = FPausedDeck ? FPausedDeck : FreeDeck();
    if (!deck) {
        TryLogError(QStringLiteral("Kan geen vrije speler vinden. [StartCurrent]"));
        return;
    }
    if (FHost.StartDeck)
        FHost.StartDeck(deck);
    // The first song of a session starts here rather than at a transition: the clients are
    // told what plays now.
    if (Playing(deck))
        SongStarted(deck->GetRecord());
}

void TIPRemoteControl::RemotePause() {
    IPlayer* left = FHost.LeftDeck;
    IPlayer* right = FHost.RightDeck;
    if (!Playing(left) && !Playing(right))
        return;
    // The deck on air is the one that is not free; with no deck free, the one playing.
    IPlayer* free = FreeDeck();
    // If the left deck is free, the right one is on air, and the other way round. With no free
    // deck (null), the left deck is picked when it plays, otherwise the right.
    IPlayer* onAir = free == left ? right : free == right ? left : Playing(left) ? left : right;
    // Possible when the host left a deck pointer null.
    if (!onAir)
        return;
    FPausedDeck = onAir;
    if (FHost.PauseDeck)
        FHost.PauseDeck(onAir);
}

void TIPRemoteControl::RemoteSkip() {
    // A SKIP during a running selection is dropped, so it cannot start a second selection.
    if (FHost.SelectionInProgress && FHost.SelectionInProgress())
        return;
    if (!FHost.SelectNextSong)
        return;
    TRecordStruct record;
    FHost.SelectNextSong(record);
    // A search that found nothing, or a load that failed, leaves the clients showing the
    // song cued before instead of "Searching....".
    if (!IsSong(record) || !LoadFreeDeck(record, QStringLiteral("LoadRecordEvent")))
        BroadcastNext();
}

void TIPRemoteControl::RemoteLoad(const QString& guid) {
    if (!FSongs)
        return;
    TRecordStruct song;
    bool found = false;
    try {
        // When readSong throws, found stays false, so the request is also logged below as naming
        // no song.
        found = FSongs->readSong(guid, song);
    } catch (const std::exception& e) {
        TryLogError(QStringLiteral("IpRemote : LOAD: ") + QString::fromLocal8Bit(e.what()));
    }
    if (!found) {
        TryLogError(QStringLiteral("IpRemote : LOAD names no available song: ") +
                    OneLine(guid).left(64));
        return;
    }
    // A song picked by hand: its playing counts toward its popularity.
    song.ChosenByUser = true;
    const bool paneOpen = FHost.WaitListPaneOpen && FHost.WaitListPaneOpen();
    // With the wait list's pane open, the song is only queued there; with it closed, the wait
    // list's entry is released and the song goes straight onto the free deck.
    if (paneOpen) {
        if (FHost.WaitList)
            FHost.WaitList->AddToWaitList(song, TWaitListCaller::RemoteLoad);
        return;
    }
    if (FHost.WaitList)
        FHost.WaitList->ReleaseWaitListEntry();
    if (!LoadFreeDeck(song, QStringLiteral("IPSelectSong")))
        BroadcastNext();
}

// ---- Dumps

void TIPRemoteControl::RemoteGetDB(QTcpSocket* client) {
    // Without a server or a song source, the request is dropped and the client gets no reply.
    if (FServer && FSongs)
        Queue(RemoteDump::all(*FServer, *FSongs, client, this));
}

void TIPRemoteControl::RemoteGetDBRange(const QStringList& fields, QTcpSocket* client) {
    if (FServer && FSongs)
        Queue(RemoteDump::range(*FServer, *FSongs, client, fields, this));
}

void TIPRemoteControl::Queue(RemoteDump* dump) {
    QTcpSocket* client = dump->client();
    // Counts this client's dumps that have not finished yet. With MaxWaitingDumps at 8, the ninth
    // request arriving while eight are still pending is refused.
    const auto waiting = std::count_if(FDumps.begin(), FDumps.end(), [client](const auto& d) {
        return d && !d->done() && d->client() == client;
    });
    if (waiting >= MaxWaitingDumps) {
        // The refused dump was never connected or stored, so it is deleted right away.
        delete dump;
        FServer->DropClient(client, QStringLiteral("it asks for more song lists than it reads"));
        return;
    }
    // Dumps read no rows while the host reports a transition.
    dump->setTransitionQuery(
        [this] { return FHost.TransitionInProgress && FHost.TransitionInProgress(); });
    connect(dump, &RemoteDump::finished, this, &TIPRemoteControl::DumpFinished);
    FDumps.emplace_back(dump);
    // A client's dumps run one after the other, in the order it asked for them.
    StartNextDump(client);
}

void TIPRemoteControl::StartNextDump(QTcpSocket* client) {
    // Only the client's first live dump in FDumps matters: if it has started, it is still running
    // and the later dumps wait; otherwise it is started now.
    for (const QPointer<RemoteDump>& dump : FDumps) {
        if (!dump || dump->client() != client)
            continue;
        if (!dump->started())
            dump->start();
        return;
    }
}

void TIPRemoteControl::DumpFinished(RemoteDump* dump) {
    QTcpSocket* client = dump->client();
    // The same pass also sweeps out entries whose dump was deleted elsewhere.
    std::erase_if(FDumps, [dump](const QPointer<RemoteDump>& d) { return !d || d == dump; });
    // The dump is still on the stack of its own step.
    dump->deleteLater();
    // A null client means the socket is gone.
    if (client)
        StartNextDump(client);
    else {
        // The client is gone: its other dumps end too.
        for (const QPointer<RemoteDump>& other : std::vector(FDumps)) {
            if (other && !other->client())
                other->start();
        }
    }
}

void TIPRemoteControl::ResumeDumps() {
    // The loop works on a copy because resume can finish a dump, and finishing erases it from
    // FDumps.
    for (const QPointer<RemoteDump>& dump : std::vector(FDumps)) {
        if (dump)
            dump->resume();
    }
}

std::vector<RemoteDump*> TIPRemoteControl::Dumps() const {
    std::vector<RemoteDump*> dumps;
    // Finished dumps are left out; only queued and running ones are listed.
    for (const QPointer<RemoteDump>& dump : FDumps) {
        if (dump && !dump->done())
            dumps.push_back(dump.data());
    }
    return dumps;
}
