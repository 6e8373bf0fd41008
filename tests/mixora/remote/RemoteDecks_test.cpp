// The commands' effect on two real decks playing on the offline output, on the wait list and
// on what the clients are told: PLAY, PAUSE, SKIP, LOAD and NEXT.
#include "PlayerDeckRig.h"
#include "RemoteFixture.h"
#include "uWaitList.h"

#include <QFile>

namespace {

class RemoteDecksTest : public RemoteTest {
protected:
    void SetUp() override {
        RemoteTest::SetUp();
        // Songs 1-3 are real files; song 4 is marked deleted and song 5 is off-line.
        for (int n = 1; n <= 5; ++n) {
            const QString tone = folder.file(QStringLiteral("tone%1.wav").arg(n));
            QFile::copy(toneSong(), tone);
            Exec(QStringLiteral("Insert Into MP3 (MP3GUID, Filename, Artist, Title, Genre, Year, "
                                "Duration, Cue1, Fade1, Available, Deleted) VALUES ('%1', '%2', "
                                "'Tone %3', 'Song %3', 'Test', '2001', %4, 1000, 7000, %5, %6)")
                     .arg(RemoteGuid(n), tone)
                     .arg(n)
                     .arg(kToneSongMs)
                     .arg(n == 5 ? QStringLiteral("False") : QStringLiteral("True"))
                     .arg(n == 4 ? QStringLiteral("True") : QStringLiteral("False")));
        }

        TWaitListHost listHost;
        listHost.FreeDeck = [this]() -> IWaitListDeck* { return Free(); };
        listHost.ReadSong = [this](const QString& guid, TRecordStruct& record) {
            return DataSet().FillRecordStruct(guid, record, false, false);
        };
        waitList = std::make_unique<TWaitList>(listHost);

        TIPRemoteHost& h = control->Host();
        h.LeftDeck = &left.deck;
        h.RightDeck = &right.deck;
        h.FreeDeck = [this]() -> IPlayer* { return Free(); };
        h.DeckPlaying = [](IPlayer* deck) { return static_cast<PlayerDeck*>(deck)->IsPlaying(); };
        h.StartDeck = [this](IPlayer* deck) {
            onAir = static_cast<PlayerDeck*>(deck);
            onAir->Play();
        };
        h.PauseDeck = [](IPlayer* deck) {
            auto* player = static_cast<PlayerDeck*>(deck);
            if (player->IsPlaying())
                player->PlayPause();
        };
        h.FadeToNext = [this] { ++fades; };
        h.SelectionInProgress = [this] { return selecting; };
        h.SelectNextSong = [this](TRecordStruct& record) {
            control->BroadcastSearching();
            if (selected.isEmpty() || !DataSet().FillRecordStruct(selected, record, true, false))
                record.MP3GUID = QLatin1String(NoSongGUID);
        };
        // The mixer's load: "Loading....", the load, then the song whether it loaded or not.
        h.LoadFreeDeck = [this](const TRecordStruct& record, const QString& reason) {
            loads << reason + QLatin1Char(' ') + record.MP3GUID;
            PlayerDeck* deck = Free();
            if (!deck)
                return false;
            control->BroadcastLoading();
            int status = 0;
            const bool loaded = deck->LoadSong(record, status);
            control->SetNextRecord(record);
            return loaded;
        };
        h.WaitListPaneOpen = [this] { return paneOpen; };
        h.WaitList = waitList.get();
    }

    // The deck the next song goes into, as the mixer keeps it: the deck other than the one
    // started last, when it does not play; before anything started, the first that does not.
    PlayerDeck* Free() {
        if (!onAir) {
            for (PlayerDeck* deck : {&left.deck, &right.deck})
                if (!deck->IsPlaying())
                    return deck;
            return nullptr;
        }
        PlayerDeck* other = onAir == &left.deck ? &right.deck : &left.deck;
        return other->IsPlaying() ? nullptr : other;
    }

    PlayerRig rig;
    CountingDeck left{rig, {}, 0};
    CountingDeck right{rig, {}, 1};
    PlayerDeck* onAir = nullptr;
    std::unique_ptr<TWaitList> waitList;
    bool paneOpen = false;
    bool selecting = false;
    QString selected;
    QStringList loads;
    int fades = 0;
};

const QString kNextTone1 = QStringLiteral("NEXT|Tone 1|Song 1|2001|Test|00:08:00");
const QString kNextTone2 = QStringLiteral("NEXT|Tone 2|Song 2|2001|Test|00:08:00");
const QString kLoading = QStringLiteral("NEXT|Loading....| | | |");
const QString kSearching = QStringLiteral("NEXT|Searching....| | | |");

} // namespace

TEST_F(RemoteDecksTest, LoadCuesOnTheFreeDeckAndPlayStartsItAndTellsWhatPlaysNow) {
    WireClient& client = Connect();
    client.command(QStringLiteral("LOAD|") + RemoteGuid(1));
    ASSERT_TRUE(client.waitFrames(2));
    EXPECT_EQ(client.frames(), QStringList({kLoading, kNextTone1}));
    EXPECT_EQ(loads, QStringList({"IPSelectSong " + RemoteGuid(1)}));
    EXPECT_EQ(left.deck.GetRecord().MP3GUID, RemoteGuid(1));
    EXPECT_TRUE(left.deck.GetRecord().ChosenByUser); // counts toward its popularity

    client.clear();
    client.command(QStringLiteral("play"));
    ASSERT_TRUE(client.waitFrames(1));
    EXPECT_EQ(client.frames(), QStringList({"NOW|Tone 1|Song 1|2001|Test|00:08:00"}));
    EXPECT_TRUE(left.deck.IsPlaying());
    EXPECT_FALSE(right.deck.IsPlaying());
    rig.renderMs(200);

    // With a deck playing, PLAY changes nothing.
    client.command(QStringLiteral("PLAY|"));
    ASSERT_TRUE(Settle(client));
    EXPECT_EQ(left.count(QStringLiteral("play")), 1);
    EXPECT_EQ(right.count(QStringLiteral("play")), 0);
    EXPECT_EQ(client.frames().size(), 1);
}

TEST_F(RemoteDecksTest, PausePausesTheDeckOnAirAndPlayResumesThatDeck) {
    WireClient& client = Connect();
    // Nothing plays: PAUSE changes nothing, PLAY without a free deck's song starts nothing.
    client.command(QStringLiteral("PAUSE"));
    client.command(QStringLiteral("LOAD|") + RemoteGuid(1));
    ASSERT_TRUE(client.waitFor(kNextTone1));
    EXPECT_EQ(control->PausedDeck(), nullptr);
    client.command(QStringLiteral("PLAY"));
    ASSERT_TRUE(WaitFor([&] { return left.deck.IsPlaying(); }));
    rig.renderMs(300);
    // The song cued on the other deck.
    client.command(QStringLiteral("LOAD|") + RemoteGuid(2));
    ASSERT_TRUE(client.waitFor(kNextTone2));
    EXPECT_EQ(right.deck.GetRecord().MP3GUID, RemoteGuid(2));

    client.command(QStringLiteral("PAUSE|"));
    ASSERT_TRUE(WaitFor([&] { return !left.deck.IsPlaying(); }));
    EXPECT_EQ(control->PausedDeck(), &left.deck);
    EXPECT_EQ(left.count(QStringLiteral("pause")), 1);
    EXPECT_FALSE(right.deck.IsPlaying());

    // PLAY goes back to the paused deck, not to the one cued next; its song was announced.
    client.clear();
    client.command(QStringLiteral("PLAY"));
    ASSERT_TRUE(WaitFor([&] { return left.deck.IsPlaying(); }));
    EXPECT_FALSE(right.deck.IsPlaying());
    EXPECT_EQ(left.count(QStringLiteral("play")), 2);
    ASSERT_TRUE(Settle(client));
    EXPECT_EQ(client.count(QStringLiteral("NOW|")), 0);
}

TEST_F(RemoteDecksTest, SkipCuesANewSelectionOrLeavesTheCuedSongShown) {
    WireClient& client = Connect();
    selected = RemoteGuid(1);
    client.command(QStringLiteral("SKIP"));
    ASSERT_TRUE(client.waitFrames(3));
    EXPECT_EQ(client.frames(), QStringList({kSearching, kLoading, kNextTone1}));
    EXPECT_EQ(loads, QStringList({"LoadRecordEvent " + RemoteGuid(1)}));
    EXPECT_EQ(left.deck.GetRecord().MP3GUID, RemoteGuid(1));

    // A search that finds nothing: the song cued before is shown again.
    client.clear();
    selected.clear();
    client.command(QStringLiteral("skip|"));
    ASSERT_TRUE(client.waitFrames(2));
    EXPECT_EQ(client.frames(), QStringList({kSearching, kNextTone1}));

    // While a search runs, SKIP does nothing.
    client.clear();
    selecting = true;
    selected = RemoteGuid(2);
    client.command(QStringLiteral("SKIP"));
    ASSERT_TRUE(Settle(client));
    EXPECT_TRUE(client.frames().isEmpty());
    EXPECT_EQ(loads.size(), 1);

    // A load that is refused (both decks play): the cued song again.
    selecting = false;
    left.deck.Play();
    ASSERT_TRUE(right.load(toneSong(), 1000, 7000, 9));
    right.deck.Play();
    client.command(QStringLiteral("SKIP"));
    ASSERT_TRUE(client.waitFrames(2));
    EXPECT_EQ(client.frames(), QStringList({kSearching, kNextTone1}));
}

TEST_F(RemoteDecksTest, LoadQueuesOnTheWaitListWhileItsPaneIsOpen) {
    WireClient& client = Connect();
    paneOpen = true;
    client.command(QStringLiteral("LOAD|") + RemoteGuid(2));
    client.command(QStringLiteral("load|") + RemoteGuid(3));
    client.command(QStringLiteral("LOAD|") + RemoteGuid(2)); // once only
    ASSERT_TRUE(Settle(client));
    ASSERT_EQ(waitList->Count(), 2);
    EXPECT_EQ(waitList->Entry(0)->MP3GUID, RemoteGuid(2));
    EXPECT_EQ(waitList->Entry(1)->MP3GUID, RemoteGuid(3));
    EXPECT_TRUE(waitList->Entry(0)->ChosenByUser);
    EXPECT_TRUE(loads.isEmpty());
    EXPECT_TRUE(client.frames().isEmpty());

    // With the pane closed, the entry the free deck took goes back to the list's players.
    paneOpen = false;
    TRecordStruct taken;
    ASSERT_TRUE(waitList->TakeFromWaitList(taken));
    ASSERT_TRUE(left.deck.LoadSong(taken, *std::make_unique<int>()));
    ASSERT_TRUE(waitList->Entry(0)->Played);
    client.command(QStringLiteral("LOAD|") + RemoteGuid(3));
    ASSERT_TRUE(client.waitFor(QStringLiteral("NEXT|Tone 3|Song 3|2001|Test|00:08:00")));
    EXPECT_FALSE(waitList->Entry(0)->Played);
    EXPECT_EQ(left.deck.GetRecord().MP3GUID, RemoteGuid(3));
}

TEST_F(RemoteDecksTest, LoadOfAnythingButAnAvailableSongsIdentityChangesNothing) {
    WireClient& client = Connect();
    for (const QString& identity :
         {RemoteGuid(4), RemoteGuid(5), RemoteGuid(99),
          RemoteGuid(1) + QStringLiteral("' or '1'='1"), QStringLiteral("' or 1=1 --"),
          QStringLiteral("{x}'); Delete from MP3; --"), QString()})
        client.command(QStringLiteral("LOAD|") + identity);
    paneOpen = true;
    client.command(QStringLiteral("LOAD|") + RemoteGuid(4));
    ASSERT_TRUE(Settle(client));
    EXPECT_TRUE(loads.isEmpty());
    EXPECT_EQ(waitList->Count(), 0);
    EXPECT_EQ(left.deck.GetRecord().MP3GUID, QLatin1String(NoSongGUID));
    EXPECT_TRUE(client.frames().isEmpty());
    EXPECT_EQ(Select(QStringLiteral("Select Count(*) from MP3")), QStringList({"5"}));
}

TEST_F(RemoteDecksTest, NextAsksForTheFadeToTheOtherDeck) {
    WireClient& client = Connect();
    client.command(QStringLiteral("NEXT"));
    client.command(QStringLiteral("next|"));
    ASSERT_TRUE(WaitFor([&] { return fades == 2; }));
}
