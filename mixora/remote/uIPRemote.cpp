/*
 * A TCP server for remote controllers. It accepts connections from allowed networks up to a client
 * limit and keeps one TSockData per client, holding its socket, address and receive buffer.
 * Incoming bytes are split into frames and fields, and each command becomes a call of the matching
 * On... handler. The program reports the song on air and the next song through SetCurrent,
 * SetNextRecord and the Broadcast methods, which send NOW and NEXT frames to every client; a new
 * client gets both at once. A failed send or an overfull send queue drops the client. Reports from
 * other threads are moved to the server's thread, and each command is logged once HostNameCache
 * has the sender's name.
 */
#include "uIPRemote.h"

#include "DurationText.h"
#include "uHostNames.h"
#include "uLog.h"
#include "uRemoteSongs.h"

#include <QDateTime>
#include <QTcpServer>
#include <QThread>

namespace {

// The text of a peer address: an IPv4 address in its dotted form also when it arrives
// IPv6-mapped.
QString AddressText(const QHostAddress& address) {
    // On a dual-stack socket an IPv4 client arrives IPv6-mapped. The mapped flag turns it back
    // into dotted text, so the allow log and the host-name cache see one form of each address.
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    return mapped ? QHostAddress(v4).toString() : address.toString();
}

// Used as the NEXT record while a song is searched or loaded: only the artist carries the message,
// the other texts are a single space and the duration is -1.
void MakePlaceholder(TRecordStruct& record, const QString& artist) {
    record.Artist = artist;
    record.Title = QStringLiteral(" ");
    record.Year = QStringLiteral(" ");
    record.Genre = QStringLiteral(" ");
    record.Duration = -1;
}

} // namespace

// Example: port 80 with SocketAccessError gives "Cannot listen on TCP port 80: port 80 is below
// 1024 and needs privileges ...". A busy port says so, and any other error keeps Qt's own text
// from detail.
QString ListenErrorText(quint16 port, QAbstractSocket::SocketError error, const QString& detail) {
    QString why;
    switch (error) {
    case QAbstractSocket::SocketAccessError:
        why = port < 1024 ? QStringLiteral("port %1 is below 1024 and needs privileges the program "
                                           "does not have; choose a port from 1024 up with "
                                           "[Controllers] IPRemotePort")
                                .arg(port)
                          : QStringLiteral("no access to port %1").arg(port);
        break;
    case QAbstractSocket::AddressInUseError:
        why = QStringLiteral("port %1 is in use by another program").arg(port);
        break;
    default:
        why = detail;
        break;
    }
    return QStringLiteral("Cannot listen on TCP port %1: %2").arg(port).arg(why);
}

// Only the listed fields are copied; every other field of target keeps its earlier value. BPM is
// taken through GetBPM() rather than read directly.
void CopyAnnouncedSong(TRecordStruct& target, const TRecordStruct& song) {
    target.Artist = song.Artist;
    target.Title = song.Title;
    target.Genre = song.Genre;
    target.Year = song.Year;
    target.BPM = song.GetBPM();
    target.Filename = song.Filename;
    target.Cue1 = song.Cue1;
    target.Fade1 = song.Fade1;
    target.FadeType1 = song.FadeType1;
    target.Cue2 = song.Cue2;
    target.Fade2 = song.Fade2;
    target.FadeType2 = song.FadeType2;
    target.MP3GUID = song.MP3GUID;
    target.Duration = song.Duration;
    target.Encoder = song.Encoder;
    target.Bitrate = song.Bitrate;
}

// Listening starts here, so a port that cannot be opened throws EIPRemoteError and no server
// exists. OnCommand is set to MixorCommandEvent, which ServerClientRead calls for each frame.
TIPRemote::TIPRemote(const TIPRemoteOptions& options, QObject* parent)
    : QObject(parent), FOptions(options) {
    MakePlaceholder(FSearchingRecord, QStringLiteral("Searching...."));
    MakePlaceholder(FLoadingRecord, QStringLiteral("Loading...."));
    // Nothing has played yet: empty texts and no length.
    FCurrentRecord.MP3GUID.clear();
    FNextRecord.MP3GUID.clear();
    ServerSocket1 = new QTcpServer(this);
    // All interfaces, IPv4 and IPv6; who may connect is decided per connection.
    if (!ServerSocket1->listen(QHostAddress::Any, FOptions.Port))
        throw EIPRemoteError(ListenErrorText(FOptions.Port, ServerSocket1->serverError(),
                                             ServerSocket1->errorString())
                                 .toStdString());
    connect(ServerSocket1, &QTcpServer::newConnection, this, &TIPRemote::ServerSocketClientConnect);
    // Made after the server and deleted first in the destructor.
    FHostNames = new HostNameCache(this);
    OnCommand = [this](const QStringList& fields, QTcpSocket* client) {
        MixorCommandEvent(fields, client);
    };
}

TIPRemote::~TIPRemote() {
    // Log lines still waiting for a host name are written first, while the server is whole.
    delete FHostNames;
    FHostNames = nullptr;
    // The socket pointers are copied before FSockDataList is cleared, so the sockets can still be
    // aborted afterwards; a QPointer that reads null is skipped.
    const auto clients = Clients();
    try {
        FSockDataList.clear();
    } catch (const std::exception& e) {
        TryLogError(QStringLiteral("IpRemote : FSockDataList.Free geeft error : ") +
                    QString::fromLocal8Bit(e.what()));
    }
    try {
        // The connections belong to the listening socket; they are closed without telling
        // this object, which is going.
        for (const QPointer<QTcpSocket>& client : clients) {
            if (!client)
                continue;
            client->disconnect(this);
            client->abort();
        }
        delete ServerSocket1;
        ServerSocket1 = nullptr;
    } catch (const std::exception& e) {
        TryLogError(QStringLiteral("IpRemote : ServerSocket1.Free geeft error : ") +
                    QString::fromLocal8Bit(e.what()));
    }
}

// The port actually bound, which differs from FOptions.Port when that is 0 and the system picks
// one.
quint16 TIPRemote::Port() const {
    return ServerSocket1->serverPort();
}

void TIPRemote::Log(const QString& text) {
    TryLogError(text);
}

// A snapshot as guarded pointers: callers loop over it while sends drop clients and change
// FSockDataList, and a socket deleted meanwhile reads as null.
std::vector<QPointer<QTcpSocket>> TIPRemote::Clients() const {
    std::vector<QPointer<QTcpSocket>> clients;
    clients.reserve(FSockDataList.size());
    for (const auto& data : FSockDataList)
        clients.push_back(data->Socket);
    return clients;
}

// ---- Connections

void TIPRemote::ServerSocketClientConnect() {
    // Takes every pending connection, so none is left waiting. The allow list is checked before
    // MaxClients. A refused connection is logged with its reason, aborted and deleted later, and
    // the loop goes on.
    while (QTcpSocket* client = ServerSocket1->nextPendingConnection()) {
        const QHostAddress peer = client->peerAddress();
        const QString address = AddressText(peer);
        QString refused;
        if (!FOptions.Allowed.allows(peer))
            refused = QStringLiteral("its network is not in [Controllers] IPRemoteAllow");
        else if (ClientCount() >= FOptions.MaxClients)
            refused = QStringLiteral("%1 clients are connected already").arg(ClientCount());
        if (!refused.isEmpty()) {
            Log(QStringLiteral("IpRemote : connection from %1 refused: %2").arg(address, refused));
            client->abort();
            client->deleteLater();
            continue;
        }
        auto data = std::make_unique<TSockData>();
        data->Socket = client;
        data->Address = address;
        FSockDataList.push_back(std::move(data));
        // The handlers are tied to this object; the read and disconnect handlers look the socket
        // up in FSockDataList again before using it.
        connect(client, &QTcpSocket::readyRead, this, [this, client] { ServerClientRead(client); });
        connect(client, &QTcpSocket::disconnected, this,
                [this, client] { ServerSocketClientDisconnect(client); });
        connect(client, &QTcpSocket::errorOccurred, this,
                [this, client] { ServerSocketClientError(client); });
        // The name is looked up now, so that the client's first command rarely waits for it.
        FHostNames->resolve(address, [](const QString&) {});
        // A new client learns the song on air and the next song at once, without waiting for the
        // next change.
        SendCurrent(client);
        SendNext(client);
        emit ClientsChanged(ClientCount());
    }
}

// Only a socket still listed is removed and deleted, so a second disconnect, or one after
// DropClient, does nothing.
void TIPRemote::ServerSocketClientDisconnect(QTcpSocket* client) {
    try {
        if (!SockBySock(client))
            return;
        RemoveSocket(client);
        client->deleteLater();
        emit ClientsChanged(ClientCount());
    } catch (...) {
        Log(QStringLiteral("IpRemote : ServerSocketClientDisconnect geeft error."));
    }
}

void TIPRemote::ServerSocketClientError(QTcpSocket* client) {
    // A connection that failed is closed; one that only reported (a closing peer) ends with
    // its disconnect.
    if (client->state() == QAbstractSocket::UnconnectedState)
        ServerSocketClientDisconnect(client);
}

// A linear search; null means the socket was never accepted or has been removed, and the callers
// then do nothing for it.
TSockData* TIPRemote::SockBySock(QTcpSocket* client) const {
    try {
        for (const auto& data : FSockDataList) {
            if (data->Socket == client)
                return data.get();
        }
    } catch (...) {
        TryLogError(QStringLiteral("IpRemote : SockBySock geeft error."));
    }
    return nullptr;
}

void TIPRemote::RemoveSocket(QTcpSocket* client) {
    try {
        // Entries whose Socket reads null are removed in the same pass as the given socket.
        std::erase_if(FSockDataList, [client](const std::unique_ptr<TSockData>& data) {
            return !data->Socket || data->Socket == client;
        });
    } catch (...) {
        Log(QStringLiteral("IpRemote : RemoveSocket geeft error."));
    }
}

// Logs the reason with the address, then removes and aborts the client. Its signals are cut from
// this object first, so no handler of this server runs for it again.
void TIPRemote::DropClient(QTcpSocket* client, const QString& why) {
    TSockData* data = SockBySock(client);
    if (!data)
        return;
    Log(QStringLiteral("IpRemote : client %1 disconnected: %2").arg(data->Address, why));
    RemoveSocket(client);
    client->disconnect(this);
    client->abort();
    client->deleteLater();
    emit ClientsChanged(ClientCount());
}

// ---- Receiving

void TIPRemote::ServerClientRead(QTcpSocket* client) {
    try {
        TSockData* data = SockBySock(client);
        if (!data)
            return;
        // Oversized() is read before and after Append; when it changes, a frame longer than
        // RemoteWire::MaxFrameBytes was dropped within this read, and it is logged once.
        const int oversized = data->Buffer.Oversized();
        const QList<QByteArray> frames = data->Buffer.Append(client->readAll());
        if (data->Buffer.Oversized() != oversized)
            Log(QStringLiteral("IpRemote : a message of more than %1 bytes from %2 was dropped.")
                    .arg(RemoteWire::MaxFrameBytes)
                    .arg(data->Address));
        const QPointer<QTcpSocket> guard(client);
        for (const QByteArray& frame : frames) {
            // A command may have dropped the client (it stopped reading).
            if (!guard || !SockBySock(client))
                break;
            if (!OnCommand)
                continue;
            const QString text = RemoteWire::DecodeText(frame);
            QStringList fields = RemoteWire::SplitFields(text);
            // A frame without fields still reaches the handler as one field with its whole text,
            // so an empty frame becomes an empty command that matches nothing but is still logged.
            if (fields.isEmpty())
                fields.append(text);
            OnCommand(fields, client);
        }
    } catch (...) {
        Log(QStringLiteral("IpRemote : ServerClientRead geeft error."));
    }
}

void TIPRemote::MixorCommandEvent(const QStringList& fields, QTcpSocket* client) {
    try {
        // Commands are matched on the first field in any case. An unknown one calls nothing but is
        // still logged, with an empty address when the client is no longer listed.
        const QString command = fields.value(0);
        const TSockData* data = SockBySock(client);
        const QString address = data ? data->Address : QString();
        const auto is = [&command](const char* name) {
            return command.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
        };
        const auto raise = [this](const TNotifyEvent& event) {
            if (event)
                event(this);
        };
        if (is("NEXT")) {
            raise(OnNext);
        } else if (is("GETDB")) {
            if (OnGetDB)
                OnGetDB(this, client);
        } else if (is("GETDBRANGE")) {
            if (OnGetDBRange)
                OnGetDBRange(this, fields, client);
        } else if (is("PAUSE")) {
            raise(OnPause);
        } else if (is("PLAY")) {
            raise(OnPlay);
        } else if (is("LOAD")) {
            // A LOAD without an identity is no command (and is not logged as one).
            if (fields.size() < 2)
                throw std::out_of_range("LOAD without an identity");
            if (OnLoad)
                OnLoad(this, fields[1]);
        } else if (is("SKIP")) {
            raise(OnSkip);
        } else if (is("MUTE")) {
            raise(OnMute);
            // After the handler, MUTE and UNMUTE go on to every client, the sender too, as "MUTE|"
            // and "UNMUTE|".
            BroadCast(QStringLiteral("MUTE|"));
        } else if (is("UNMUTE")) {
            raise(OnUnmute);
            BroadCast(QStringLiteral("UNMUTE|"));
        } else if (is("ARTISTS")) {
            raise(OnArtists);
        }
        // Range requests come in long series; they are not logged.
        if (!is("GETDBRANGE"))
            LogCommand(command, address);
    } catch (...) {
        Log(QStringLiteral("IpRemote : MixorCommandEvent geeft error."));
    }
}

void TIPRemote::LogCommand(const QString& command, const QString& address) {
    // Whatever a client sends stays on one line of sane length.
    const QString shown = OneLine(command).left(MaxLoggedCommand);
    const QString when = LogTimeStamp(QDateTime::currentDateTime());
    const auto write = [this, shown, when, address](const QString& name) {
        const QString line = QStringLiteral("%1 : IPCommand : %2 from station : %3 (%4)")
                                 .arg(when, shown, OneLine(name).left(MaxLoggedHost), address);
        try {
            if (FOptions.LogAction)
                FOptions.LogAction(line);
            else
                LogAction(line);
        } catch (const std::exception& e) {
            TryLogError(QString::fromLocal8Bit(e.what()));
        }
        emit CommandLogged(line);
    };
    if (FHostNames)
        FHostNames->resolve(address, write);
    else
        write(address);
}

// ---- Sending

bool TIPRemote::SendText(QTcpSocket* client, const QByteArray& text) {
    try {
        // A connection that is gone takes nothing: that is a failed send.
        if (!client || client->state() != QAbstractSocket::ConnectedState || !SockBySock(client))
            return false;
        if (client->write(text) != text.size()) {
            Log(QStringLiteral("IpRemote : SendText geeft error."));
            DropClient(client, client->errorString());
            return false;
        }
        if (client->bytesToWrite() > FOptions.MaxQueuedBytes) {
            DropClient(client, QStringLiteral("it does not read; %1 bytes are waiting")
                                   .arg(client->bytesToWrite()));
            return false;
        }
        return true;
    } catch (...) {
        Log(QStringLiteral("IpRemote : SendText geeft error."));
        return false;
    }
}

bool TIPRemote::SendCommand(const QString& name, QTcpSocket* client) {
    // Example: SendCommand("PAUSE", c) sends the frame of "PAUSE|".
    return SendText(client, RemoteWire::Frame(name + QLatin1Char('|')));
}

QByteArray TIPRemote::RecordFrame(const QString& name, const TRecordStruct& song) {
    using RemoteWire::CleanField;
    const QChar bar = QLatin1Char('|');
    // Example: NOW for artist A, title B, year 1999, genre Pop frames "NOW|A|B|1999|Pop|" followed
    // by DurationText of the duration. Only the four texts pass through CleanField.
    return RemoteWire::Frame(name + bar + CleanField(song.Artist) + bar + CleanField(song.Title) +
                             bar + CleanField(song.Year) + bar + CleanField(song.Genre) + bar +
                             DurationText(song.Duration));
}

bool TIPRemote::SendRecord(const QString& name, const TRecordStruct& song, QTcpSocket* client) {
    try {
        return SendText(client, RecordFrame(name, song));
    } catch (...) {
        Log(QStringLiteral("IpRemote : SendRecord geeft error."));
        return false;
    }
}

bool TIPRemote::SendCurrent(QTcpSocket* client) {
    try {
        return SendRecord(QStringLiteral("NOW"), FCurrentRecord, client);
    } catch (...) {
        Log(QStringLiteral("IpRemote : SendCurrent geeft error."));
        return false;
    }
}

bool TIPRemote::SendNext(QTcpSocket* client) {
    try {
        return SendRecord(QStringLiteral("NEXT"), FNextRecord, client);
    } catch (...) {
        Log(QStringLiteral("IpRemote : SendNext geeft error."));
        return false;
    }
}

void TIPRemote::BroadcastRecord(const QString& name, const TRecordStruct& song) {
    try {
        const QByteArray frame = RecordFrame(name, song);
        // Over a copy of the list: a client that fails is dropped and the others still get it.
        for (const QPointer<QTcpSocket>& client : Clients()) {
            // A client dropped inside SendText is no longer listed, so this DropClient returns at
            // once. A listed client that is no longer connected is dropped here with "sending
            // failed".
            if (client && !SendText(client, frame))
                DropClient(client, QStringLiteral("sending failed"));
        }
    } catch (...) {
        Log(QStringLiteral("IpRemote : BroadcastRecord geeft error."));
    }
}

void TIPRemote::BroadCast(const QString& text) {
    try {
        const QByteArray frame = RemoteWire::Frame(text);
        const auto clients = Clients();
        // Same drop rule as BroadcastRecord, but clients are served from the last in the list to
        // the first.
        for (auto it = clients.rbegin(); it != clients.rend(); ++it) {
            if (*it && !SendText(*it, frame))
                DropClient(*it, QStringLiteral("sending failed"));
        }
    } catch (...) {
        Log(QStringLiteral("IpRemote : BroadCast geeft error."));
    }
}

QByteArray TIPRemote::FormatDBItem(const RemoteSong& song) {
    using RemoteWire::CleanField;
    const QChar bar = QLatin1Char('|');
    QString title = CleanField(song.title);
    // After CleanField, a title's double quotes become two single quotes: Say "Hi" is sent as Say
    // ''Hi''. The artist, genre and GUID are not changed this way.
    title.replace(QLatin1Char('"'), QLatin1String("''"));
    return RemoteWire::Frame(QStringLiteral("DBITEM|") + CleanField(song.artist) + bar + title +
                             bar + CleanField(song.genre) + bar + CleanField(song.guid));
}

bool TIPRemote::SendDBItem(QTcpSocket* client, const RemoteSong& song) {
    try {
        return SendText(client, FormatDBItem(song));
    } catch (...) {
        Log(QStringLiteral("IpRemote : SendDBItem geeft error."));
        return false;
    }
}

// ---- What the program reports

bool TIPRemote::OnOtherThread(const TRecordStruct* song, const TReport& report) {
    // On the server's thread it returns false and the caller does the work itself. Elsewhere the
    // report is queued with a copy of song, default-made when song is null, and true tells the
    // caller to stop.
    if (QThread::currentThread() == thread())
        return false;
    // A report from another thread (a deck's timed event) is made on the server's own thread,
    // with a copy of the song; it is dropped when the server is gone by then.
    auto copy = std::make_shared<TRecordStruct>();
    if (song)
        copy->Assign(*song);
    QMetaObject::invokeMethod(
        this, [this, copy, report] { report(*this, *copy); }, Qt::QueuedConnection);
    return true;
}

void TIPRemote::SetCurrent(const TRecordStruct& song) {
    if (OnOtherThread(&song, &TIPRemote::SetCurrent))
        return;
    try {
        // FCurrentRecord is updated before the broadcast, so clients connecting later get the same
        // song from SendCurrent.
        CopyAnnouncedSong(FCurrentRecord, song);
        BroadcastRecord(QStringLiteral("NOW"), FCurrentRecord);
    } catch (...) {
        Log(QStringLiteral("IpRemote : SetCurrent geeft error."));
    }
}

void TIPRemote::SetNextRecord(const TRecordStruct& song) {
    if (OnOtherThread(&song, &TIPRemote::SetNextRecord))
        return;
    try {
        // FNextRecord is updated first, so BroadcastNext and SendNext later send this song.
        CopyAnnouncedSong(FNextRecord, song);
        BroadcastRecord(QStringLiteral("NEXT"), FNextRecord);
    } catch (...) {
        Log(QStringLiteral("IpRemote : SetNextRecord geeft error."));
    }
}

void TIPRemote::BroadcastSearching() {
    // Shows the searching placeholder as NEXT without touching FNextRecord, so BroadcastNext can
    // bring back the real next song.
    if (!OnOtherThread(
            nullptr, [](TIPRemote& server, const TRecordStruct&) { server.BroadcastSearching(); }))
        BroadcastRecord(QStringLiteral("NEXT"), FSearchingRecord);
}

void TIPRemote::BroadcastLoading() {
    if (!OnOtherThread(nullptr,
                       [](TIPRemote& server, const TRecordStruct&) { server.BroadcastLoading(); }))
        BroadcastRecord(QStringLiteral("NEXT"), FLoadingRecord);
}

void TIPRemote::BroadcastNext() {
    // Sends FNextRecord as it stands, for instance after a searching or loading placeholder.
    if (!OnOtherThread(nullptr,
                       [](TIPRemote& server, const TRecordStruct&) { server.BroadcastNext(); }))
        BroadcastRecord(QStringLiteral("NEXT"), FNextRecord);
}

void TIPRemote::SongStarted(const TRecordStruct& song) {
    if (OnOtherThread(&song, &TIPRemote::SongStarted))
        return;
    // Only a song whose GUID differs from the one on air is announced, so a repeated start report
    // of the same song sends nothing.
    if (song.MP3GUID != FCurrentRecord.MP3GUID)
        SetCurrent(song);
}
