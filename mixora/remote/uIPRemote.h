// The TCP remote server: clients on the local network ask for the next song, start, pause and
// skip, queue a song by its identity and download the song list; the server tells every client
// the song now playing and the song cued next. All of it runs on the GUI thread.
#pragma once

#include "RemoteWire.h"
#include "uRecordStruct.h"
#include "uRemoteNetworks.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpSocket>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class HostNameCache;
class QTcpServer;
struct RemoteSong;

// The server could not be made (its port cannot be opened); the text says why.
class EIPRemoteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a server is made with.
struct TIPRemoteOptions {
    // 1000 by default; on Linux a port below 1024 needs privileges. 0 picks a free port.
    quint16 Port = 1000;
    // Who may connect.
    RemoteNetworks Allowed;
    // More connections than this are refused.
    int MaxClients = 64;
    // A client with more than this waiting to be sent (it does not read) is disconnected.
    qint64 MaxQueuedBytes = 4 * 1024 * 1024;
    // Where the action log lines go (LogAction when empty).
    std::function<void(const QString&)> LogAction;
};

// One client connection: its receive buffer and the connection (owned by the server).
class TSockData {
public:
    RemoteFrameReader Buffer;
    QPointer<QTcpSocket> Socket;
    QString Address; // the peer's address in its text form
};

// The connections' buffers, in the order the clients connected.
using TSockDataList = std::vector<std::unique_ptr<TSockData>>;

class TIPRemote : public QObject {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TIPRemote* sender)>;

    // Makes the placeholders and the two (empty) stored songs and starts listening on all
    // interfaces. Throws EIPRemoteError when the port cannot be opened.
    explicit TIPRemote(const TIPRemoteOptions& options, QObject* parent = nullptr);
    // Frees the stored songs and the buffers, then closes every connection.
    ~TIPRemote() override;

    // The port listened on (the one chosen when the options said 0).
    quint16 Port() const;
    int ClientCount() const { return int(FSockDataList.size()); }
    // Who may connect and how many, changed while the server runs (new connections follow).
    void SetAllowed(const RemoteNetworks& allowed) { FOptions.Allowed = allowed; }
    void SetMaxClients(int count) { FOptions.MaxClients = count; }

    // ---- What the program reports. They run on the server's (GUI) thread: a report made on
    // another thread is passed there and made later.
    // The song now playing: stored, then "NOW" to every client.
    void SetCurrent(const TRecordStruct& song);
    // The song cued next: stored, then "NEXT" to every client.
    void SetNextRecord(const TRecordStruct& song);
    // "NEXT" with the placeholder; the stored song stays.
    void BroadcastSearching();
    void BroadcastLoading();
    // "NEXT" with the stored song again, after a search or a load that came to nothing, so
    // the clients do not keep showing a placeholder.
    void BroadcastNext();
    // A deck started a song (by Play or the PLAY command): "NOW" when it is not the song
    // announced already.
    void SongStarted(const TRecordStruct& song);

    const TRecordStruct& CurrentRecord() const { return FCurrentRecord; }
    const TRecordStruct& NextRecord() const { return FNextRecord; }

    // ---- Sending (to one connection; a connection that is gone takes nothing).
    bool SendCurrent(QTcpSocket* client);
    bool SendNext(QTcpSocket* client);
    bool SendRecord(const QString& name, const TRecordStruct& song, QTcpSocket* client);
    void BroadcastRecord(const QString& name, const TRecordStruct& song);
    void BroadCast(const QString& text);
    // The DBITEM frame of a song (every double quote in the title becomes two single quotes).
    static QByteArray FormatDBItem(const RemoteSong& song);
    bool SendDBItem(QTcpSocket* client, const RemoteSong& song);
    // Sends framed text. False when the connection is gone or sending failed; a client with
    // more than MaxQueuedBytes waiting is disconnected and gives false as well.
    bool SendText(QTcpSocket* client, const QByteArray& text);
    bool SendCommand(const QString& name, QTcpSocket* client);
    bool SendDisable(QTcpSocket* client) { return SendCommand(QStringLiteral("DISABLE"), client); }
    bool SendEnable(QTcpSocket* client) { return SendCommand(QStringLiteral("ENABLE"), client); }
    // The frame NOW and NEXT are sent as.
    static QByteArray RecordFrame(const QString& name, const TRecordStruct& song);

    // Disconnects a client that misbehaves (it does not read, or cannot be sent to); the
    // error log says why.
    void DropClient(QTcpSocket* client, const QString& why);

    // The dispatcher: the command's event, and its line in the action log.
    void MixorCommandEvent(const QStringList& fields, QTcpSocket* client);

    // ---- Events, called only when bound.
    std::function<void(const QStringList& fields, QTcpSocket* client)> OnCommand;
    TNotifyEvent OnPlay;
    TNotifyEvent OnNext;
    TNotifyEvent OnSkip;
    TNotifyEvent OnMute;
    TNotifyEvent OnUnmute;
    TNotifyEvent OnPause;
    std::function<void(TIPRemote* sender, const QString& guid)> OnLoad;
    TNotifyEvent OnArtists;
    std::function<void(TIPRemote* sender, QTcpSocket* client)> OnGetDB;
    std::function<void(TIPRemote* sender, const QStringList& fields, QTcpSocket* client)>
        OnGetDBRange;

    // Longest command name and host name written to the action log.
    static constexpr int MaxLoggedCommand = 64;
    static constexpr int MaxLoggedHost = 255;

signals:
    // A client connected (after its greeting) or went away.
    void ClientsChanged(int count);
    // A line was written to the action log.
    void CommandLogged(const QString& line);

private:
    void ServerSocketClientConnect();
    void ServerSocketClientDisconnect(QTcpSocket* client);
    void ServerClientRead(QTcpSocket* client);
    void ServerSocketClientError(QTcpSocket* client);
    TSockData* SockBySock(QTcpSocket* client) const;
    void RemoveSocket(QTcpSocket* client);
    using TReport = std::function<void(TIPRemote&, const TRecordStruct&)>;
    // True when called off the server's thread: report then runs there later with a copy of
    // song (or an empty record).
    bool OnOtherThread(const TRecordStruct* song, const TReport& report);
    void LogCommand(const QString& command, const QString& address);
    void Log(const QString& text);
    std::vector<QPointer<QTcpSocket>> Clients() const;

    TIPRemoteOptions FOptions;
    TSockDataList FSockDataList;
    QTcpServer* ServerSocket1 = nullptr;
    HostNameCache* FHostNames = nullptr;
    TRecordStruct FSearchingRecord;
    TRecordStruct FLoadingRecord;
    TRecordStruct FCurrentRecord;
    TRecordStruct FNextRecord;
};

// Why a port cannot be listened on, for the log: a privileged port and a port in use are
// named as such, other failures by detail.
QString ListenErrorText(quint16 port, QAbstractSocket::SocketError error, const QString& detail);

// Copies the fields of a song that the server keeps: Artist, Title, Genre, Year, BPM (an
// empty one becomes "0"), Filename, the cue and fade points and types, MP3GUID, Duration,
// Encoder and Bitrate; the other fields of target keep their values.
void CopyAnnouncedSong(TRecordStruct& target, const TRecordStruct& song);
