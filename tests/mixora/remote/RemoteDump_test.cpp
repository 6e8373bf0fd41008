// The song list on the wire: GETDB and GETDBRANGE over a real library, two clients paging at
// once, dumps that wait for a transition, and a client that leaves in the middle of one.
#include "RemoteFixture.h"
#include "uRemoteDump.h"

namespace {

// The frame a song made by AddSongs is expected to produce: for example, Item(7) is "DBITEM|Artist
// 7|Title 7|Pop|" followed by RemoteGuid(7), which is "{00000007-0000-0000-0000-000000000000}".
QString Item(int n) {
    return QStringLiteral("DBITEM|Artist %1|Title %1|Pop|%2").arg(n).arg(RemoteGuid(n));
}

// The range is inclusive at both ends, so Items(11, 11) holds one frame and any first greater than
// last gives an empty list.
QStringList Items(int first, int last) {
    QStringList items;
    for (int n = first; n <= last; ++n)
        items << Item(n);
    return items;
}

class RemoteDumpTest : public RemoteTest {
protected:
    // Sends a request and returns the frames up to and including its last one.
    QStringList Ask(WireClient& client, const QString& request, const QString& last) {
        // Clearing first makes the returned frames this request's answer only. Leftovers from the
        // previous request would otherwise end the wait early, because their last frame can be the
        // same terminator.
        client.clear();
        client.command(request);
        // Polls until the last complete frame equals the expected terminator. On timeout the
        // failure names the request, but the frames are still returned so the caller's comparison
        // shows what did arrive.
        EXPECT_TRUE(WaitFor([&] {
            const QStringList f = client.frames();
            return !f.isEmpty() && f.last() == last;
        })) << request.toStdString();
        return client.frames();
    }
};

} // namespace

TEST_F(RemoteDumpTest, GetDBSendsTheAvailableSongsInRowOrderBetweenDisableAndEnable) {
    AddSongs(1, 3);
    // Songs 4 to 6 are edge cases. Song 4 is unavailable and song 5 is deleted, and both are
    // expected to be left out. Song 6's double quotes are expected on the wire as doubled single
    // quotes.
    Exec(QStringLiteral("Insert Into MP3 (MP3GUID, Artist, Title, Genre, Available, Deleted) "
                        "VALUES ('%1', 'Gone', 'Offline', 'Pop', False, False), "
                        "('%2', 'Gone', 'Deleted', 'Pop', True, True), "
                        "('%3', 'Quote', 'Say \"Hi\"', 'Rock', True, False)")
             .arg(RemoteGuid(4), RemoteGuid(5), RemoteGuid(6)));
    // Rows 7 to 1000 make the dump long enough to need many writes, not a single burst.
    AddSongs(7, 1000);
    WireClient& client = Connect();
    const QStringList frames = Ask(client, QStringLiteral("GETDB"), QStringLiteral("ENABLE|"));
    QStringList expected = {QStringLiteral("DISABLE|")};
    expected << Items(1, 3) << QStringLiteral("DBITEM|Quote|Say ''Hi''|Rock|%1").arg(RemoteGuid(6))
             << Items(7, 1000) << QStringLiteral("ENABLE|");
    EXPECT_EQ(frames, expected);
    // Once ENABLE has been sent, the finished dump is expected to drop out of the control's list.
    EXPECT_TRUE(WaitFor([&] { return control->Dumps().empty(); }));
}

TEST_F(RemoteDumpTest, RangesPageThroughTheListWithDefaultsForMissingOrBadNumbers) {
    AddSongs(1, 250);
    WireClient& client = Connect();
    const auto with = [](QStringList head, const QStringList& items, const char* tail) {
        head << items << QString::fromLatin1(tail);
        return head;
    };
    const QStringList disable = {QStringLiteral("DISABLE|")};
    // The cases run in order on one connection. The start is a 0-based row, so start 100 yields
    // Item(101). DISABLE comes before a range whose start, after defaults and clamping, is 0. EOD
    // replaces EOR when the range reaches the last row, even exactly: 248|2 over 250 songs.
    // Command names match in any case, and the trailing bar is optional.
    const struct {
        const char* request;
        QStringList frames;
    } cases[] = {
        {"GETDBRANGE|0|100|", with(disable, Items(1, 100), "EOR|")},
        {"getdbrange|100|100|", with({}, Items(101, 200), "EOR|")},
        {"GetDbRange|200|100", with({}, Items(201, 250), "EOD|")},
        // After the end, the first row again; and back to a row before the last range.
        {"GETDBRANGE|0|2|", with(disable, Items(1, 2), "EOR|")},
        {"GETDBRANGE|248|2|", with({}, Items(249, 250), "EOD|")},
        {"GETDBRANGE|248|3|", with({}, Items(249, 250), "EOD|")},
        {"GETDBRANGE|10|1|", with({}, Items(11, 11), "EOR|")},
        // Defaults: start 0 and count 100.
        {"GETDBRANGE", with(disable, Items(1, 100), "EOR|")},
        {"GETDBRANGE|x|y|", with(disable, Items(1, 100), "EOR|")},
        {"GETDBRANGE|150|", with({}, Items(151, 250), "EOD|")},
        // Clamped: start from 0, count to 10 000.
        {"GETDBRANGE|-5|20000|", with(disable, Items(1, 250), "EOD|")},
        {"GETDBRANGE|0|-3|", with(disable, {}, "EOR|")},
        {"GETDBRANGE|1000|10|", with({}, {}, "EOD|")},
    };
    // The expected last frame doubles as the terminator Ask waits for, including EOR for the empty
    // 0|-3 range.
    for (const auto& c : cases) {
        const QString last = c.frames.last();
        EXPECT_EQ(Ask(client, QString::fromLatin1(c.request), last), c.frames) << c.request;
    }
}

TEST_F(RemoteDumpTest, TwoClientsPagingAtOnceEachGetTheirOwnRows) {
    AddSongs(1, 150);
    WireClient& a = Connect();
    WireClient& b = Connect();
    // All six requests are written without waiting, so the server holds work for both clients at
    // once. Each client must still get its own answers whole and in request order: client a's
    // GETDB comes after its EOD, and client b's three pages end at row 150.
    a.command(QStringLiteral("GETDBRANGE|0|100|"));
    b.command(QStringLiteral("GETDBRANGE|0|60|"));
    a.command(QStringLiteral("GETDBRANGE|100|100|"));
    b.command(QStringLiteral("GETDBRANGE|60|60|"));
    b.command(QStringLiteral("GETDBRANGE|120|60|"));
    a.command(QStringLiteral("GETDB"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("ENABLE|")));
    // Client b sends no GETDB, so its one EOD marks the end of all three of its pages.
    ASSERT_TRUE(WaitFor([&] { return b.count(QStringLiteral("EOD|")) == 1; }));
    QStringList expectedA = {QStringLiteral("DISABLE|")};
    expectedA << Items(1, 100) << QStringLiteral("EOR|") << Items(101, 150)
              << QStringLiteral("EOD|") << QStringLiteral("DISABLE|") << Items(1, 150)
              << QStringLiteral("ENABLE|");
    QStringList expectedB = {QStringLiteral("DISABLE|")};
    expectedB << Items(1, 60) << QStringLiteral("EOR|") << Items(61, 120) << QStringLiteral("EOR|")
              << Items(121, 150) << QStringLiteral("EOD|");
    EXPECT_EQ(a.frames(), expectedA);
    EXPECT_EQ(b.frames(), expectedB);
}

TEST_F(RemoteDumpTest, NoRowIsReadWhileATransitionRuns) {
    AddSongs(1, 300);
    WireClient& a = Connect();
    WireClient& b = Connect();
    // The fixture's host reports this flag as a running transition.
    transition = true;
    a.command(QStringLiteral("GETDB"));
    b.command(QStringLiteral("GETDBRANGE|0|10|"));
    // The GETDB client still gets its DISABLE frame, while the range client is expected to get
    // nothing at all until the transition ends.
    ASSERT_TRUE(a.waitFor(QStringLiteral("DISABLE|")));
    // Both dumps have looked more than once and are waiting.
    ASSERT_TRUE(WaitFor([&] {
        const auto dumps = control->Dumps();
        return dumps.size() == 2 && dumps[0]->transitionWaits() >= 2 &&
               dumps[1]->transitionWaits() >= 2;
    }));
    for (RemoteDump* dump : control->Dumps())
        EXPECT_EQ(dump->rowsSent(), 0);
    EXPECT_EQ(a.count(QStringLiteral("DBITEM")), 0);
    EXPECT_TRUE(b.frames().isEmpty());

    // The flag is cleared before ResumeDumps, so the resumed dumps see no transition and run to
    // the end.
    transition = false;
    control->ResumeDumps();
    ASSERT_TRUE(a.waitFor(QStringLiteral("ENABLE|")));
    ASSERT_TRUE(b.waitFor(QStringLiteral("EOR|")));
    EXPECT_EQ(a.count(QStringLiteral("DBITEM")), 300);
    EXPECT_EQ(b.count(QStringLiteral("DBITEM")), 10);
}

TEST_F(RemoteDumpTest, ADumpToAClientThatLeftStopsAndItsRequestsWithIt) {
    // There are 20000 rows with a 200-character title tail, so the dump is still sending when the
    // client aborts.
    AddSongs(1, 20000, QString(200, u't'));
    WireClient& leaving = Connect();
    leaving.command(QStringLiteral("GETDB"));
    leaving.command(QStringLiteral("GETDBRANGE|0|10|"));
    ASSERT_TRUE(WaitFor([&] { return leaving.count(QStringLiteral("DBITEM")) > 0; }));
    // The GETDB dump and the queued range each have their own dump.
    ASSERT_EQ(control->Dumps().size(), 2u);
    int sentAtEnd = -1;
    // Captures the GETDB dump's row count at the moment it finishes, which the checks below
    // require to be partial.
    QObject::connect(control->Dumps().front(), &RemoteDump::finished,
                     [&](RemoteDump* dump) { sentAtEnd = dump->rowsSent(); });
    leaving.socket.abort();
    ASSERT_TRUE(WaitFor([&] { return control->Dumps().empty(); }));
    EXPECT_GT(sentAtEnd, 0);
    EXPECT_LT(sentAtEnd, 20000);
    EXPECT_EQ(Server().ClientCount(), 0);
    // The server goes on serving.
    WireClient& staying = Connect();
    // Start 19998 leaves only rows 19999 and 20000, so two items and then EOD are expected.
    staying.command(QStringLiteral("GETDBRANGE|19998|10|"));
    ASSERT_TRUE(staying.waitFor(QStringLiteral("EOD|")));
    EXPECT_EQ(staying.count(QStringLiteral("DBITEM")), 2);
}
