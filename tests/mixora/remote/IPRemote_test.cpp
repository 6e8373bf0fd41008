// The server on real loopback sockets: the greeting, the NOW and NEXT frames, the broadcasts,
// the framing of what clients send, the action log, who may connect, and clients that fail or
// never read.
#include "RemoteFixture.h"
#include "uRemoteDump.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A client that connects and then never reads: a plain socket with a small receive buffer.
class DeafClient {
public:
    explicit DeafClient(quint16 port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int size = 4096;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~DeafClient() { ::close(m_fd); }
    bool connected() const { return m_connected; }
    void command(const QByteArray& text) {
        const QByteArray frame = '\x02' + text + '\x03';
        EXPECT_EQ(::send(m_fd, frame.constData(), size_t(frame.size()), 0), frame.size());
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

class IPRemoteTest : public RemoteTest {
protected:
    void SetUp() override {
        RemoteTest::SetUp();
        // Every command as the dispatcher gets it, fields joined by "|".
        TIPRemote& server = Server();
        auto dispatch = server.OnCommand;
        server.OnCommand = [this, dispatch](const QStringList& fields, QTcpSocket* client) {
            commands << fields.join(u'|');
            dispatch(fields, client);
        };
    }
    QStringList commands;
};

} // namespace

TEST_F(IPRemoteTest, GreetsWithEmptySongsBeforeAnythingPlayed) {
    WireClient client(Server().Port());
    ASSERT_TRUE(client.waitFrames(2));
    EXPECT_EQ(client.frames(), QStringList({"NOW|||||", "NEXT|||||"}));
}

TEST_F(IPRemoteTest, NowAndNextGoToEveryClientAndGreetLaterOnes) {
    WireClient& a = Connect();
    WireClient& b = Connect();
    TRecordStruct now;
    Song(now, QStringLiteral("Céline"), QStringLiteral("Pour que tu m'aimes"), 205470);
    Server().SetCurrent(now);
    TRecordStruct next;
    Song(next, QStringLiteral("Artist"), QStringLiteral("A long one"), 3725000, RemoteGuid(2));
    Server().SetNextRecord(next);
    const QStringList expected = {"NOW|Céline|Pour que tu m'aimes|1984|Pop|03:25:47",
                                  "NEXT|Artist|A long one|1984|Pop|01:02:05"};
    ASSERT_TRUE(a.waitFrames(2));
    ASSERT_TRUE(b.waitFrames(2));
    EXPECT_EQ(a.frames(), expected);
    EXPECT_EQ(b.frames(), expected);

    // The placeholders change nothing stored: a client connecting meanwhile gets the real songs.
    a.clear();
    Server().BroadcastSearching();
    Server().BroadcastLoading();
    ASSERT_TRUE(a.waitFrames(2));
    EXPECT_EQ(a.frames(), QStringList({"NEXT|Searching....| | | |", "NEXT|Loading....| | | |"}));
    WireClient late(Server().Port());
    ASSERT_TRUE(late.waitFrames(2));
    EXPECT_EQ(late.frames(), expected);

    // An unknown length gives an empty duration; the song again after a fruitless search.
    a.clear();
    next.Duration = -1;
    Server().SetNextRecord(next);
    Server().BroadcastNext();
    ASSERT_TRUE(a.waitFrames(2));
    EXPECT_EQ(a.frames(), QStringList({"NEXT|Artist|A long one|1984|Pop|",
                                       "NEXT|Artist|A long one|1984|Pop|"}));
}

TEST_F(IPRemoteTest, SongStartedAnnouncesOnlyANewSongAndFieldsLoseFrameBytes) {
    WireClient& client = Connect();
    TRecordStruct song;
    Song(song, QStringLiteral("A\x02rtist"), QStringLiteral("Ti\x03tle"), 1000);
    Server().SongStarted(song);
    Server().SongStarted(song); // resumed after a pause: nothing new
    TRecordStruct other;
    Song(other, QStringLiteral("B"), QStringLiteral("C"), 1000, RemoteGuid(7));
    Server().SongStarted(other);
    ASSERT_TRUE(client.waitFrames(2));
    EXPECT_EQ(client.frames(),
              QStringList({"NOW|Artist|Title|1984|Pop|00:01:00", "NOW|B|C|1984|Pop|00:01:00"}));
    EXPECT_EQ(Server().CurrentRecord().MP3GUID, RemoteGuid(7));
}

TEST_F(IPRemoteTest, ReportsFromAnotherThreadAreMadeOnTheServersThread) {
    WireClient& client = Connect();
    TRecordStruct song;
    Song(song, QStringLiteral("Audio"), QStringLiteral("Thread"), 1000);
    std::thread deckEvent([&] {
        Server().BroadcastLoading();
        Server().SetNextRecord(song);
        Server().SetCurrent(song);
    });
    deckEvent.join();
    // Nothing was sent from that thread: the reports wait for the server's event loop.
    EXPECT_EQ(Server().CurrentRecord().Artist, QString());
    ASSERT_TRUE(client.waitFrames(3));
    EXPECT_EQ(client.frames(),
              QStringList({"NEXT|Loading....| | | |", "NEXT|Audio|Thread|1984|Pop|00:01:00",
                           "NOW|Audio|Thread|1984|Pop|00:01:00"}));
}

TEST_F(IPRemoteTest, MuteAndUnmuteAreEchoedToEveryClientTheSenderIncluded) {
    int mutes = 0;
    control->Host().Mute = [&] { ++mutes; };
    WireClient& a = Connect();
    WireClient& b = Connect();
    WireClient& c = Connect();
    b.command(QStringLiteral("mute"));
    c.command(QStringLiteral("UNMUTE|"));
    for (WireClient* client : {&a, &b, &c}) {
        ASSERT_TRUE(client->waitFrames(2));
        EXPECT_EQ(client->frames(), QStringList({"MUTE|", "UNMUTE|"}));
    }
    EXPECT_EQ(mutes, 1);
}

TEST_F(IPRemoteTest, CommandsAreFramedOneByOneWhateverTheReadsCarry) {
    const struct {
        std::vector<QByteArray> writes;
        const char* commands;
    } cases[] = {
        {{"\x02NEXT\x03"}, "NEXT"}, // no separator: the whole text
        {{"\x02PLAY|\x03"}, "PLAY"},
        {{"\x02play\x03"}, "play"},
        {{"\x02"
          "ARTISTS|a||b|\x03"},
         "ARTISTS|a||b"},
        {{"\x02NI", "ET", "S\x03"}, "NIETS"},            // in several reads
        {{"\x02PAUSE|\x03\x02SKIP|\x03"}, "PAUSE,SKIP"}, // two in one write
        {{"stray\x02NIETS\x03"}, "NIETS"},               // junk and a frame
        {{"\x02PAU\x02NIETS\x03"}, "NIETS"},             // restarted frame
        {{"\x02\x03"}, ""},                              // empty: one empty field
        {{'\x02' + QByteArray(70000, 'x'), "more\x03", "\x02NIETS\x03"}, "NIETS"}, // endless
    };
    for (const auto& c : cases) {
        WireClient& client = Connect();
        commands.clear();
        for (const QByteArray& write : c.writes) {
            client.send(write);
            // Each write goes out on its own (the server may still read several at once).
            WaitFor([&] { return client.socket.bytesToWrite() == 0; });
        }
        // A last command shows everything before it was handled.
        client.command(QStringLiteral("ARTISTS"));
        ASSERT_TRUE(WaitFor([&] { return commands.contains(QStringLiteral("ARTISTS")); }));
        commands.removeLast();
        EXPECT_EQ(commands.join(u','), QString::fromLatin1(c.commands))
            << c.writes.front().left(20).toStdString();
    }
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral(
        "IpRemote : a message of more than 65536 bytes from 127.0.0.1 was dropped.")));
}

TEST_F(IPRemoteTest, EachCommandButRangesWritesOneLineToTheActionLog) {
    WireClient& client = Connect();
    client.command(QStringLiteral("NIETS"));
    client.command(QStringLiteral("GETDBRANGE|0|1|"));
    client.command(QStringLiteral("Evil\r\nFake line : IPCommand : NEXT"));
    client.command(QStringLiteral("X") + QString(500, u'y'));
    client.command(QStringLiteral("LOAD")); // no identity: an error, no line
    client.command(QStringLiteral("ARTISTS"));
    ASSERT_TRUE(WaitFor([&] { return logged.size() == 4; }));
    ASSERT_TRUE(client.waitFor(QStringLiteral("EOD|")));

    const QStringList lines = ActionLog().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << ActionLog().toStdString();
    EXPECT_EQ(lines, logged);
    const QRegularExpression form(
        QStringLiteral("^.+? \\d\\d:\\d\\d:\\d\\d : IPCommand : (.*) from station : (\\S+) "
                       "\\(127\\.0\\.0\\.1\\)$"));
    QStringList shown;
    for (const QString& line : lines) {
        const auto match = form.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        shown << match.captured(1);
    }
    EXPECT_EQ(shown, QStringList({"NIETS", "Evil  Fake line : IPCommand : NEXT",
                                  "X" + QString(63, u'y'), "ARTISTS"}));
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("IpRemote : MixorCommandEvent geeft error.")));
}

TEST_F(IPRemoteTest, OnlyAllowedNetworksAndNoMoreThanTheCapMayConnect) {
    ApplyRemote(64, QStringLiteral("10.0.0.0/8, nonsense"));
    WireClient outsider(Server().Port());
    ASSERT_TRUE(
        WaitFor([&] { return outsider.socket.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(outsider.frames().isEmpty());
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral(
        "IpRemote : connection from 127.0.0.1 refused: its network is not in [Controllers] "
        "IPRemoteAllow")));
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("\"nonsense\" is not a network")));

    // The same server follows the new list and its cap.
    const quint16 port = Server().Port();
    ApplyRemote(2, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Server().Port(), port);
    Connect();
    Connect();
    WireClient third(port);
    ASSERT_TRUE(WaitFor([&] { return third.socket.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral(
        "IpRemote : connection from 127.0.0.1 refused: 2 clients are connected already")));
    EXPECT_EQ(Server().ClientCount(), 2);

    // Off: the server goes with its connections.
    control->ApplySettings({false, 0, QString(), 64});
    EXPECT_EQ(control->Server(), nullptr);
    for (auto& client : clients)
        EXPECT_TRUE(
            WaitFor([&] { return client->socket.state() == QAbstractSocket::UnconnectedState; }));
}

TEST_F(IPRemoteTest, APortThatCannotBeOpenedIsLoggedAndTheProgramGoesOn) {
    TIPRemoteControl second(host);
    second.ApplySettings({true, Server().Port(), QString(), 64});
    EXPECT_EQ(second.Server(), nullptr);
    EXPECT_TRUE(ErrorLog().contains(
        QStringLiteral("UpdateSettings->Init IPRemote : Cannot listen on TCP port %1: port %1 is "
                       "in use by another program")
            .arg(Server().Port())));
    // The next apply tries again.
    second.ApplySettings({true, 0, QString(), 64});
    EXPECT_NE(second.Server(), nullptr);

    // This test runs with the rights to open port 1000: the message is checked on its own.
    EXPECT_EQ(ListenErrorText(1000, QAbstractSocket::SocketAccessError, QStringLiteral("denied")),
              QStringLiteral("Cannot listen on TCP port 1000: port 1000 is below 1024 and needs "
                             "privileges the program does not have; choose a port from 1024 up "
                             "with [Controllers] IPRemotePort"));
    second.ApplySettings({true, 70000, QString(), 64});
    EXPECT_TRUE(ErrorLog().contains(
        QStringLiteral("UpdateSettings->Init IPRemote : 70000 is not a TCP port")));
}

TEST_F(IPRemoteTest, SendingToAClientThatIsGoneFails) {
    Connect();
    ASSERT_TRUE(WaitFor([&] { return Server().ClientCount() == 1; }));
    QTcpSocket* connection = Server().findChildren<QTcpSocket*>().value(0);
    ASSERT_NE(connection, nullptr);
    EXPECT_TRUE(Server().SendCommand(QStringLiteral("EOR"), connection));
    clients.clear();
    ASSERT_TRUE(WaitFor([&] { return Server().ClientCount() == 0; }));
    EXPECT_FALSE(Server().SendCommand(QStringLiteral("EOR"), connection));
    EXPECT_FALSE(Server().SendText(nullptr, "x"));
}

TEST_F(IPRemoteTest, AClientThatNeverReadsIsDroppedAndTheOthersStillHearEveryChange) {
    // About 7 MB of song list: more than the kernel's buffers on loopback take in.
    AddSongs(1, 20000, QString(300, u't'));
    std::vector<WireClient*> listeners;
    for (int i = 0; i < 50; ++i)
        listeners.push_back(&Connect());
    DeafClient dumping(Server().Port());
    DeafClient ranging(Server().Port());
    ASSERT_TRUE(dumping.connected() && ranging.connected());
    ASSERT_TRUE(WaitFor([&] { return Server().ClientCount() == 52; }));

    // A whole-list dump to it is paced: the server keeps no more than a slice waiting.
    dumping.command("GETDB");
    ASSERT_TRUE(WaitFor([&] { return control->Dumps().size() == 1; }));
    RemoteDump* dump = control->Dumps().front();
    ASSERT_TRUE(WaitFor([&] { return dump->rowsSent() > 0; }));
    TRecordStruct song;
    Song(song, QStringLiteral("After"), QStringLiteral("Transition"), 1000);
    Server().SetCurrent(song);
    for (WireClient* client : listeners)
        ASSERT_TRUE(client->waitFor(QStringLiteral("NOW|After|Transition|1984|Pop|00:01:00")));
    EXPECT_FALSE(dump->done());
    EXPECT_LT(dump->rowsSent(), 20000);
    for (QTcpSocket* connection : Server().findChildren<QTcpSocket*>())
        EXPECT_LE(connection->bytesToWrite(),
                  RemoteDump::LowWaterBytes + RemoteDump::SliceRows * 500);

    // Ranges are sent whole: once more than the limit waits, the client goes.
    for (int i = 0; i < 20; ++i)
        ranging.command("GETDBRANGE|0|10000|");
    ASSERT_TRUE(WaitFor([&] { return Server().ClientCount() == 51; }, 30000));
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("does not read;")));
    // Requests that wait behind a dump the client does not take: it goes as well.
    for (int i = 0; i < 20; ++i)
        dumping.command("GETDBRANGE|0|10|");
    ASSERT_TRUE(WaitFor([&] { return Server().ClientCount() == 50; }));
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("it asks for more song lists than it reads")));
    ASSERT_TRUE(WaitFor([&] { return control->Dumps().empty(); }));

    song.Title = QStringLiteral("Again");
    Server().SetCurrent(song);
    for (WireClient* client : listeners)
        ASSERT_TRUE(client->waitFor(QStringLiteral("NOW|After|Again|1984|Pop|00:01:00")));
}
