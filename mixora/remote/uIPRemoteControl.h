// The remote server as a program keeps it: made and freed as the settings are applied, and
// the handlers of its commands acting on the decks, the wait list and the mixer through a
// host that the main window (or a program without a window) fills in. GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class IPlayer;
class QTcpSocket;
class RemoteDump;
class RemoteSongs;
class TIPRemote;
class TRecordStruct;
class TWaitList;

// What the command handlers need of the program. Every function may be left empty.
struct TIPRemoteHost {
    // The two decks.
    IPlayer* LeftDeck = nullptr;
    IPlayer* RightDeck = nullptr;
    // The deck the next song is loaded into (the mixer's rule), or null when none is free.
    std::function<IPlayer*()> FreeDeck;
    std::function<bool(IPlayer*)> DeckPlaying;
    // The deck's play/pause: starting (or resuming) a deck, and pausing a playing one.
    std::function<void(IPlayer*)> StartDeck;
    std::function<void(IPlayer*)> PauseDeck;
    // NEXT: "Fade to next player", a fade now to the other deck at the settings' fade speed.
    std::function<void()> FadeToNext;
    // SKIP: the next-song selection, whether it is running, and the load onto the free deck
    // with a load reason (the mixer's loading rules, which report "Loading...." and the song
    // to the server); true when the song is on the deck.
    std::function<bool()> SelectionInProgress;
    std::function<void(TRecordStruct& record)> SelectNextSong;
    std::function<bool(const TRecordStruct& record, const QString& reason)> LoadFreeDeck;
    // LOAD: whether the wait list's pane is open (left empty, as without a window: closed),
    // and the wait list.
    std::function<bool()> WaitListPaneOpen;
    TWaitList* WaitList = nullptr;
    // A transition between the decks runs: dumps read no rows meanwhile.
    std::function<bool()> TransitionInProgress;
    // MUTE and UNMUTE (no effect on the audio unless bound).
    std::function<void()> Mute;
    std::function<void()> Unmute;
    // The folder of the song database the dumps and LOAD read.
    QString DatabaseFolder;
};

// [Controllers] IPRemote, IPRemotePort, IPRemoteAllow and IPRemoteMaxClients.
struct TIPRemoteSettings {
    bool Enabled = false;
    int Port = 1000;
    QString Allow; // empty: loopback, private and link-local networks
    int MaxClients = 64;
};

class TIPRemoteControl : public QObject {
    Q_OBJECT
public:
    // A client that asks for more song lists than this before it has taken the earlier ones
    // is disconnected.
    static constexpr int MaxWaitingDumps = 8;

    explicit TIPRemoteControl(const TIPRemoteHost& host, QObject* parent = nullptr);
    ~TIPRemoteControl() override;

    // Parts made later (the mixer) fill their functions here.
    TIPRemoteHost& Host() { return FHost; }

    // Makes the server when it is on and none exists (again when its port changed) and frees it
    // when it is off; who may connect and how many follow at once. A server that cannot be made
    // is logged as "UpdateSettings->Init IPRemote : " and the reason; there is then no server
    // until the settings are applied again.
    void ApplySettings(const TIPRemoteSettings& settings);
    TIPRemote* Server() const { return FServer.get(); }

    // The program's reports, passed on while a server exists.
    void SetCurrent(const TRecordStruct& song);
    void SetNextRecord(const TRecordStruct& song);
    void BroadcastSearching();
    void BroadcastLoading();
    void BroadcastNext();
    void SongStarted(const TRecordStruct& song);

    // The command handlers.
    void RemoteNext();
    void RemotePlay();
    void RemotePause();
    void RemoteSkip();
    void RemoteLoad(const QString& guid);
    void RemoteGetDB(QTcpSocket* client);
    void RemoteGetDBRange(const QStringList& fields, QTcpSocket* client);

    // The deck the last PAUSE paused, kept until the next PAUSE.
    IPlayer* PausedDeck() const { return FPausedDeck; }
    // A transition ended: waiting dumps go on at once.
    void ResumeDumps();
    // Dumps queued or running, in the order they were asked for.
    std::vector<RemoteDump*> Dumps() const;

private:
    void FreeServer();
    void Queue(RemoteDump* dump);
    void DumpFinished(RemoteDump* dump);
    void StartNextDump(QTcpSocket* client);
    bool Playing(IPlayer* deck) const;
    IPlayer* FreeDeck() const;
    bool LoadFreeDeck(const TRecordStruct& record, const QString& reason);

    TIPRemoteHost FHost;
    std::unique_ptr<TIPRemote> FServer;
    std::unique_ptr<RemoteSongs> FSongs;
    std::vector<QPointer<RemoteDump>> FDumps;
    int FPort = -1;
    IPlayer* FPausedDeck = nullptr;
};
