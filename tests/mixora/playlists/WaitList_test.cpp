// The wait list model: adding with its callers' arguments, the remaining-time caption, taking
// the next song, the effects of a song start and of a release, and the user's commands.
#include "WaitListFixture.h"

#include <QRandomGenerator>
#include <QSet>
#include <optional>

namespace {
// The duplicate question as ScriptedDialogs records it: the dialog kind, a colon, then the text.
// Tests compare whole lists of these strings, so the prefix is part of what is expected.
const QString kAddAgain = QStringLiteral("question: Record already in waitlist. Add again?");

// Counts a signal's emissions and keeps the last argument; stops listening when it goes,
// which may be before the sender does.
struct Heard {
    // The connection uses the sender as its context object, so it also ends if the sender is
    // destroyed first. The comma fold stores each argument in turn. `last` therefore ends up
    // holding the final argument of the most recent emission, and stays invalid for a signal that
    // has no arguments.
    template <typename Sender, typename Signal> Heard(Sender* sender, Signal signal) {
        connection = QObject::connect(sender, signal, sender, [this](auto... args) {
            ++count;
            ((last = QVariant::fromValue(args)), ...);
        });
    }
    // Disconnecting here keeps the lambda, which captures `this`, from running once this Heard is
    // gone. Several tests declare it inside a loop or after the list it listens to, so it dies
    // before the sender does.
    ~Heard() { QObject::disconnect(connection); }
    // Copies are refused because the lambda captures the original object's address. A copy would
    // hold the same connection but count nothing itself.
    Heard(const Heard&) = delete;
    Heard& operator=(const Heard&) = delete;
    int count = 0;
    QVariant last;
    QMetaObject::Connection connection;
};

// A record as a grid row or a deck gives it.
void MakeSong(TRecordStruct& r, const QString& guid, const QString& artist, const QString& title,
              int duration = 1000) {
    // The record is reset before the fields are set, because the table test reuses one record for
    // both seed entries. Without the reset, the second seed would start from whatever state the
    // first add left in it.
    r.Clear();
    r.MP3GUID = guid;
    r.Artist = artist;
    r.Title = title;
    r.Genre = QStringLiteral("Pop");
    // Durations are in milliseconds: the caption test expects 3661000 to read "01:01:01".
    r.Duration = duration;
}
} // namespace

// Each row starts from the same two entries, "…0a" and "…01", with entry 0 selected, then adds one
// record through the given caller. When `answer` is set, the duplicate question is expected
// exactly once and is answered with that value. When `answer` is empty, no dialog may appear.
TEST_F(WaitListTest, AddToWaitListFollowsItsCallersTable) {
    const struct {
        const char* what;
        const char* guid;
        const char* artist;
        const char* title;
        TWaitListCaller caller;
        std::optional<bool> answer; // the answer to "Add again?", when asked
        bool added;
    } cases[] = {
        {"empty record", "-1", "A", "T", TWaitListCaller::ChooseSong, {}, false},
        {"blank artist and title",
         "{00000000-0000-0000-0000-000000000009}",
         "  ",
         " ",
         TWaitListCaller::ChooseSong,
         {},
         false},
        {"new song",
         "{00000000-0000-0000-0000-000000000009}",
         "A",
         "",
         TWaitListCaller::Fill,
         {},
         true},
        {"duplicate, grid pick, yes", "{00000000-0000-0000-0000-000000000001}", "A", "T",
         TWaitListCaller::ChooseSong, true, true},
        {"duplicate, grid pick, no", "{00000000-0000-0000-0000-000000000001}", "A", "T",
         TWaitListCaller::ChooseSong, false, false},
        {"duplicate, grid drop, no", "{00000000-0000-0000-0000-000000000001}", "A", "T",
         TWaitListCaller::GridDrop, false, false},
        {"duplicate, playlist file, yes", "{00000000-0000-0000-0000-000000000001}", "A", "T",
         TWaitListCaller::PlaylistImport, true, true},
        {"duplicate, remote LOAD",
         "{00000000-0000-0000-0000-000000000001}",
         "A",
         "T",
         TWaitListCaller::RemoteLoad,
         {},
         false},
        {"duplicate, playlist copy",
         "{00000000-0000-0000-0000-000000000001}",
         "A",
         "T",
         TWaitListCaller::CopyPlaylist,
         {},
         false},
        {"duplicate, album copy",
         "{00000000-0000-0000-0000-000000000001}",
         "A",
         "T",
         TWaitListCaller::CopyAlbum,
         {},
         false},
        {"duplicate, fill",
         "{00000000-0000-0000-0000-000000000001}",
         "A",
         "T",
         TWaitListCaller::Fill,
         {},
         false},
        {"duplicate, PowerGold",
         "{00000000-0000-0000-0000-000000000001}",
         "A",
         "T",
         TWaitListCaller::PowerGoldImport,
         {},
         true},
        {"identity differs in case only",
         "{00000000-0000-0000-0000-00000000000A}",
         "A",
         "T",
         TWaitListCaller::Fill,
         {},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh list for each row keeps earlier rows' additions out of the count and the
        // selection checks.
        TWaitList wl;
        TRecordStruct first;
        // The seed identity ends in a lower-case "a". The "identity differs in case only" row adds
        // "…0A" through Fill and expects it to be taken as a new song, while "duplicate, fill"
        // with "…01" is refused.
        MakeSong(first, QStringLiteral("{00000000-0000-0000-0000-00000000000a}"), "X", "Y");
        wl.AddToWaitList(first, TWaitListCaller::Fill);
        MakeSong(first, QStringLiteral("{00000000-0000-0000-0000-000000000001}"), "A", "T");
        wl.AddToWaitList(first, TWaitListCaller::Fill);
        // Selecting entry 0 lets a refused add be told apart from an append, which would move the
        // selection to index 2.
        wl.SetSelected(0);
        ScriptedDialogs asked;
        if (c.answer)
            asked.answer(*c.answer);
        // The listener is made after the seeds, so only the refresh caused by the add under test
        // is counted.
        Heard caption(&wl, &TWaitList::CaptionChanged);

        TRecordStruct song;
        MakeSong(song, QString::fromLatin1(c.guid), QString::fromLatin1(c.artist),
                 QString::fromLatin1(c.title));
        EXPECT_EQ(wl.AddToWaitList(song, c.caller), c.added);
        // The two seeds plus one entry when the add succeeds.
        EXPECT_EQ(wl.Count(), c.added ? 3 : 2);
        EXPECT_EQ(asked.shown, c.answer ? QStringList{kAddAgain} : QStringList{});
        EXPECT_EQ(caption.count, 1) << "the caption is refreshed in every case";
        // An appended entry is selected; otherwise the selection stays.
        EXPECT_EQ(wl.Selected(), c.added ? 2 : 0);
        if (c.added) {
            const TWaitListRecord* e = wl.Entry(2);
            EXPECT_EQ(e->MP3GUID, song.MP3GUID);
            // The expected flag comes from CallerArgs, the per-caller argument table, rather than
            // from a literal in the test.
            EXPECT_EQ(e->ChosenByUser, TWaitList::CallerArgs(c.caller).ChosenByUser);
            EXPECT_FALSE(e->Blocked || e->Played || e->UseCue2);
        }
    }
}

// Queue(3) leaves songs 1, 2, 3 with the last one selected. The extra arguments 1 and 2 act as
// insert index and cue set: the new song lands at index 1 and that entry has UseCue2. Inserting
// above the selected entry pushes it from index 2 to 3.
TEST_F(WaitListTest, AnInsertPositionPlacesTheEntryAndCueTwoIsKept) {
    Queue(3);
    TRecordStruct song;
    MakeSong(song, SongGuid(7), "A7", "T7");
    EXPECT_TRUE(list->AddToWaitList(song, TWaitListCaller::PlaylistImport, 1, 2));
    EXPECT_EQ(Order(), (QList<int>{1, 7, 2, 3}));
    EXPECT_TRUE(list->Entry(1)->UseCue2);
    EXPECT_FALSE(list->Entry(1)->ChosenByUser);
    EXPECT_EQ(list->Selected(), 3) << "the selected entry (the last added) moved down";
}

// Worked case for "beyond 600 hours": 2 × 2000000000 ms = 4000000000 ms = 4000000 s. 1111 h is
// 3999600 s, leaving 400 s = 6 min 40 s. Each duration still fits a qint32, but the sum does not,
// and the hours field is not cut to two digits.
TEST_F(WaitListTest, CaptionSumsTheEntriesLeftToPlay) {
    struct Entry {
        qint32 duration;
        bool blocked;
        bool played;
    };
    const struct {
        const char* what;
        QList<Entry> entries;
        const char* time;
    } cases[] = {
        {"empty list", {}, "00:00:00"},
        {"one song", {{3661000, false, false}}, "01:01:01"},
        {"seconds are whole", {{59999, false, false}, {1, false, false}}, "00:01:00"},
        {"blocked and played are left out",
         {{60000, true, false}, {120000, false, true}, {180000, false, false}},
         "00:03:00"},
        {"all blocked or played", {{60000, true, false}, {60000, false, true}}, "00:00:00"},
        {"an unknown length adds -1", {{-1, false, false}}, ""},
        {"negative sum is blank", {{-1, false, false}, {-1, false, false}}, ""},
        // 4,000,000 s: past what 32-bit milliseconds hold (about 596 h).
        {"beyond 600 hours",
         {{2000000000, false, false}, {2000000000, false, false}},
         "1111:06:40"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TWaitList wl;
        Heard caption(&wl, &TWaitList::CaptionChanged);
        // Numbering from 1 gives each entry its own identity. A repeated identity added through
        // Fill is refused, as the table test shows, and the ASSERT below would then stop the case.
        int n = 0;
        for (const Entry& e : c.entries) {
            TRecordStruct song;
            MakeSong(song, SongGuid(++n), "A", "T", e.duration);
            ASSERT_TRUE(wl.AddToWaitList(song, TWaitListCaller::Fill));
            // Entries are appended in order, so entry n sits at index n - 1.
            wl.SetFlag(n - 1, TWaitListFlag::Blocked, e.blocked);
            wl.SetFlag(n - 1, TWaitListFlag::Played, e.played);
        }
        // The caption is refreshed explicitly after the flags change. The returned text and the
        // last CaptionChanged argument must then agree.
        wl.UpdateWaitListCaption();
        EXPECT_EQ(wl.CaptionTime(), QLatin1String(c.time));
        EXPECT_EQ(caption.last.toString(), QLatin1String(c.time));
    }
}

// Song 3 is in the library without its file, and song 4 is marked unavailable. Entries 0 and 1 are
// made played and blocked below, so the first take must walk past four entries before it reaches
// song 5 at index 4.
TEST_F(WaitListTest, SelectionTakesTheFirstPlayableEntryAndBlocksUnplayableOnesOnTheWay) {
    AddSong(1);
    AddSong(2);
    AddSong(3, 1000, true, false); // file missing
    AddSong(4, 1000, false);       // unavailable
    AddSong(5, 2000);
    AddSong(6, 3000);
    for (int n = 1; n <= 6; ++n) {
        TRecordStruct song;
        ASSERT_TRUE(DataSet().FillRecordStruct(SongGuid(n), song, false, false));
        // Song 5 from cue 2, picked by hand; the others as a fill adds them.
        ASSERT_TRUE(list->AddToWaitList(song, false, n == 5 ? 2 : 1, n == 5, -1, false));
    }
    // These two entries are skipped on their flags alone. Only entries 2 and 3 get the file and
    // availability checks that block them.
    list->SetFlag(0, TWaitListFlag::Played, true);
    list->SetFlag(1, TWaitListFlag::Blocked, true);
    // The list is expected to ask the view to scroll to the taken entry, index 4.
    Heard top(list.get(), &TWaitList::TopIndexRequested);

    TRecordStruct record;
    ASSERT_TRUE(list->TakeFromWaitList(record));
    EXPECT_EQ(record.MP3GUID, SongGuid(5));
    EXPECT_EQ(record.CueSet, 2);
    EXPECT_TRUE(record.FromWaitList);
    EXPECT_TRUE(record.ChosenByUser);
    EXPECT_TRUE(list->Entry(2)->Blocked) << "missing file";
    EXPECT_TRUE(list->Entry(3)->Blocked) << "unavailable";
    EXPECT_TRUE(list->Entry(4)->Played);
    EXPECT_FALSE(list->Entry(4)->Blocked);
    EXPECT_EQ(list->Count(), 6) << "blocked entries stay on the list";
    EXPECT_EQ(missing, QStringList{folder.file(QStringLiteral("song3.mp3"))});
    EXPECT_EQ(status, QStringLiteral("ready")) << "the status pane gets its text back";
    EXPECT_TRUE(statusLog.contains(
        QStringLiteral("File not found [%1]").arg(folder.file(QStringLiteral("song3.mp3")))));
    EXPECT_EQ(top.last.toInt(), 4);
    // After the first take, only song 6 at index 5 is neither blocked nor played, so its 3000 ms
    // gives 3 s.
    EXPECT_EQ(list->CaptionTime(), QStringLiteral("00:00:03"));

    // Song 6 came in as a fill entry, so it keeps cue set 1 and is not marked as chosen by the
    // user.
    ASSERT_TRUE(list->TakeFromWaitList(record));
    EXPECT_EQ(record.MP3GUID, SongGuid(6));
    EXPECT_EQ(record.CueSet, 1);
    EXPECT_FALSE(record.ChosenByUser);
    EXPECT_FALSE(list->TakeFromWaitList(record)) << "all blocked or played: the play format";
    EXPECT_EQ(list->FirstPlayableWaitListEntry(), nullptr);
    EXPECT_EQ(list->CaptionTime(), QStringLiteral("00:00:00"));
}

// ApplySettings takes markPlayed first, then afterPlay, then a third flag that the toggle test
// uses to stop the questions. When a song starts, the entry is removed if afterPlay is set.
// Otherwise it is marked played only when both markPlayed and the open pane hold.
TEST_F(WaitListTest, ASongStartRemovesOrMarksItsEntryAsTheSettingsSay) {
    const struct {
        bool afterPlay;
        bool markPlayed;
        bool paneOpen;
        QList<int> order;
        bool firstPlayed;
    } cases[] = {
        {true, true, true, {2, 1, 3}, false},   // removed, only the first of two
        {true, false, false, {2, 1, 3}, false}, // removal needs no open pane
        {false, true, true, {1, 2, 1, 3}, true},   {false, true, false, {1, 2, 1, 3}, false},
        {false, false, true, {1, 2, 1, 3}, false},
    };
    // The library rows are made once; the list itself is rebuilt for each case.
    for (int n = 1; n <= 3; ++n)
        AddSong(n);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.afterPlay << c.markPlayed << c.paneOpen);
        list->ClearWaitList();
        // Song 1 appears twice so the cases can show that only its first entry is removed or
        // marked. PowerGoldImport is used because it adds duplicates without asking.
        for (int n : {1, 2, 1, 3})
            list->AddSongToWaitList(SongGuid(n), TWaitListCaller::PowerGoldImport);
        list->ApplySettings({c.markPlayed, c.afterPlay, false});
        list->SetPaneOpen(c.paneOpen);
        Heard caption(list.get(), &TWaitList::CaptionChanged);
        list->WaitListSongStarted(SongGuid(1));
        EXPECT_EQ(Order(), c.order);
        EXPECT_EQ(list->Entry(0)->Played, c.firstPlayed);
        // At least one caption refresh, whether the entry was removed, marked or left alone.
        EXPECT_GE(caption.count, 1);
    }
}

// An entry goes back to unplayed only when the deck's song came from the list and the deck is not
// armed. Each case sets entry 1 to played again first, so every case starts from the same state.
TEST_F(WaitListTest, ReleaseGivesBackOnlyASongTakenFromTheListAndNotStarted) {
    Queue(2);
    const struct {
        bool armed;
        bool fromWaitList;
        bool played;
    } cases[] = {
        {false, true, false},
        {true, true, true},
        {false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.armed << c.fromWaitList);
        list->SetFlag(1, TWaitListFlag::Played, true);
        FakeDeck other;
        ASSERT_TRUE(DataSet().FillRecordStruct(SongGuid(2), other.song, false, false));
        other.song.FromWaitList = c.fromWaitList;
        other.armed = c.armed;
        list->ReleaseWaitListEntry(&other);
        EXPECT_EQ(list->Entry(1)->Played, c.played);
    }
    // Without a deck named, the free deck's song is given back; no free deck, nothing.
    deck.song.Assign(FakeDeck().song);
    ASSERT_TRUE(DataSet().FillRecordStruct(SongGuid(2), deck.song, false, false));
    deck.song.FromWaitList = true;
    freeDeck = nullptr;
    list->ReleaseWaitListEntry();
    EXPECT_TRUE(list->Entry(1)->Played);
    freeDeck = &deck;
    list->ReleaseWaitListEntry();
    EXPECT_FALSE(list->Entry(1)->Played);
}

// Entry 1 has cue 2 set, so the hand load gives the deck cue set 2. The deck records each load as
// the command name and the identity.
TEST_F(WaitListTest, HandLoadingReplacesAnUnstartedEntryAndBlocksADeletedSong) {
    Queue(3);
    list->SetFlag(1, TWaitListFlag::UseCue2, true);
    ASSERT_TRUE(list->LoadWaitListEntry(1));
    EXPECT_EQ(deck.loads, QStringList{QStringLiteral("LoadWaitListItem ") + SongGuid(2)});
    EXPECT_EQ(deck.song.CueSet, 2);
    EXPECT_TRUE(deck.song.FromWaitList);
    EXPECT_TRUE(deck.song.ChosenByUser);
    EXPECT_TRUE(list->Entry(1)->Played);

    // Another entry replaces the song before it started: the first one is playable again.
    ASSERT_TRUE(list->LoadWaitListEntry(0));
    EXPECT_FALSE(list->Entry(1)->Played);
    EXPECT_TRUE(list->Entry(0)->Played);

    // The song of entry 3 is deleted from the library, then its file from the disk.
    Exec(QStringLiteral("Delete from MP3 where MP3GUID = '%1'").arg(SongGuid(3)));
    // The library row is gone, so the load fails and the entry is blocked without being marked
    // played.
    EXPECT_FALSE(list->LoadWaitListEntry(2));
    EXPECT_TRUE(list->Entry(2)->Blocked);
    EXPECT_FALSE(list->Entry(2)->Played);
    ASSERT_TRUE(QFile::remove(folder.file(QStringLiteral("song3.mp3"))));
    // Song 3 is back in the library but without its file. With the block lifted, the second
    // failure must come from the file check and block the entry again.
    AddSong(3, 1000, true, false);
    list->SetFlag(2, TWaitListFlag::Blocked, false);
    EXPECT_FALSE(list->LoadWaitListEntry(2));
    EXPECT_TRUE(list->Entry(2)->Blocked);
    EXPECT_FALSE(list->Entry(2)->Played);
    // Only the loads of entries 1 and 0 reached the deck.
    EXPECT_EQ(deck.loads.size(), 2) << "nothing more reached the deck";
    EXPECT_FALSE(list->LoadWaitListEntry(7)) << "no entry there";

    // Without a free deck nothing is marked: the entry keeps its turn.
    freeDeck = nullptr;
    // This load fails for want of a free deck, unlike the failures above, and the entry is left
    // neither played nor blocked.
    EXPECT_FALSE(list->LoadWaitListEntry(1));
    EXPECT_FALSE(list->Entry(1)->Played);
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("Kan geen vrije speler vinden. [LoadRecord]")));
}

// With the pane closed, a chosen song goes straight to the free deck and the list stays empty.
// With the pane open, it is appended as chosen by the user, and a repeat asks the duplicate
// question.
TEST_F(WaitListTest, AChosenSongGoesToTheFreeDeckOrOntoTheOpenList) {
    AddSong(1);
    AddSong(2, 1000, true, false);
    EXPECT_TRUE(list->ChooseSong(SongGuid(1)));
    EXPECT_EQ(deck.loads, QStringList{QStringLiteral("LoadCurrentSelectedRecord ") + SongGuid(1)});
    EXPECT_TRUE(deck.song.ChosenByUser);
    EXPECT_EQ(list->Count(), 0);

    list->SetPaneOpen(true);
    EXPECT_TRUE(list->ChooseSong(SongGuid(1)));
    EXPECT_TRUE(list->Entry(0)->ChosenByUser);
    dialogs.answer(false);
    EXPECT_FALSE(list->ChooseSong(SongGuid(1)));
    EXPECT_EQ(dialogs.shown, QStringList{kAddAgain});
    EXPECT_FALSE(list->ChooseSong(SongGuid(2))) << "file missing";
    // Song 9 was never added to the library.
    EXPECT_FALSE(list->ChooseSong(SongGuid(9))) << "not in the library";
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(deck.loads.size(), 1);
}

// Ten selectable songs plus one that is never selectable. Fill refuses duplicates, so at most ten
// entries can be added. The closing message reports the count actually added.
TEST_F(WaitListTest, FillOnASmallLibraryEndsAndSaysHowManyItAdded) {
    for (int n = 1; n <= 10; ++n)
        AddSong(n);
    AddSong(11, 1000, false); // not selectable
    const int added = list->FillWaitList();
    EXPECT_GE(added, 1);
    EXPECT_LE(added, 10);
    EXPECT_EQ(list->Count(), added);
    EXPECT_EQ(dialogs.shown,
              QStringList{QStringLiteral("message: No more records to add. %1 records added to "
                                         "the waitlist.")
                              .arg(added)});
    for (int i = 0; i < list->Count(); ++i)
        EXPECT_FALSE(list->Entry(i)->ChosenByUser);
}

// Each list here is built after its SelectSong is assigned and is used before the next assignment.
// The captured counters live until the test ends.
TEST_F(WaitListTest, FillStopsAfterRoundsThatAddNothingOrAtTwentyFiveEntries) {
    // A selection that always gives the same song: one added, then the fruitless rounds.
    AddSong(1);
    int asked = 0;
    TWaitListHost host;
    host.SelectSong = [&](TRecordStruct& r) {
        ++asked;
        MakeSong(r, SongGuid(1), "A", "T");
    };
    TWaitList same(host);
    EXPECT_EQ(same.FillWaitList(), 1);
    // One productive round, then exactly FillFruitlessRounds rounds that add nothing before the
    // fill gives up.
    EXPECT_EQ(asked, 1 + TWaitList::FillFruitlessRounds);
    // Nothing to select at all.
    host.SelectSong = [&](TRecordStruct& r) { r.Clear(); };
    TWaitList none(host);
    EXPECT_EQ(none.FillWaitList(), 0);
    EXPECT_EQ(dialogs.shown.last(),
              QStringLiteral("message: No more records to add. 0 records added to the waitlist."));

    // A fresh song each round: 25 entries and no message; a full list adds nothing.
    int next = 0;
    host.SelectSong = [&](TRecordStruct& r) { MakeSong(r, SongGuid(++next), "A", "T"); };
    TWaitList plenty(host);
    const int shown = dialogs.shown.size();
    // At FillTarget entries the fill stops without the message. A second fill on the full list
    // adds nothing and also shows no message, so the dialog count is unchanged across both calls.
    EXPECT_EQ(plenty.FillWaitList(), TWaitList::FillTarget);
    EXPECT_EQ(plenty.FillWaitList(), 0);
    EXPECT_EQ(plenty.Count(), TWaitList::FillTarget);
    EXPECT_EQ(dialogs.shown.size(), shown);
}

TEST_F(WaitListTest, DroppedRowsKeepTheirOrder) {
    Queue(2);
    for (int n = 5; n <= 7; ++n)
        AddSong(n);
    // The three rows go in before the entry at index 1, in the order given, and the call returns
    // how many were added.
    EXPECT_EQ(list->DropSongs({SongGuid(5), SongGuid(6), SongGuid(7)}, 1), 3);
    EXPECT_EQ(Order(), (QList<int>{1, 5, 6, 7, 2}));
    // Below the last entry: appended in order, the last one selected.
    list->ClearWaitList();
    // Position -1 appends. SongGuid(99) has no library row, so it is skipped, leaving 3 added and
    // the last one, index 2, selected.
    EXPECT_EQ(list->DropSongs({SongGuid(7), SongGuid(5), SongGuid(99), SongGuid(6)}, -1), 3);
    EXPECT_EQ(Order(), (QList<int>{7, 5, 6}));
    EXPECT_EQ(list->Selected(), 2);
    // A deck's song, with a whole identity only.
    FakeDeck d;
    ASSERT_TRUE(DataSet().FillRecordStruct(SongGuid(5), d.song, false, false));
    // Song 5 is already on the list, so dropping the deck asks the duplicate question, and the
    // answer yes lets it in at index 0.
    dialogs.answer(true);
    EXPECT_TRUE(list->DropDeck(d, 0));
    EXPECT_EQ(Order(), (QList<int>{5, 7, 5, 6}));
    d.song.Clear();
    EXPECT_FALSE(list->DropDeck(d, 0));
}

TEST_F(WaitListTest, FlagTogglesAskUnlessInExpertMode) {
    Queue(1);
    const QString prefix = QStringLiteral("question: ");
    const QString name = QStringLiteral("\r\n\r\nArtist 1 - Title 1");
    // Answers are queued in the order the questions come. The second one, no, refuses removing the
    // block, so that toggle returns false and the entry stays blocked.
    dialogs.answer(true).answer(false).answer(true).answer(true).answer(true);
    EXPECT_TRUE(list->ToggleFlag(0, TWaitListFlag::Blocked));
    EXPECT_FALSE(list->ToggleFlag(0, TWaitListFlag::Blocked));
    EXPECT_TRUE(list->ToggleFlag(0, TWaitListFlag::Played));
    EXPECT_TRUE(list->ToggleFlag(0, TWaitListFlag::UseCue2));
    EXPECT_TRUE(list->ToggleFlag(0, TWaitListFlag::UseCue2));
    // Each question ends with two CR LF pairs and the entry's artist and title.
    EXPECT_EQ(dialogs.shown, (QStringList{
                                 prefix + QStringLiteral("Block song in waitlist? ") + name,
                                 prefix + QStringLiteral("Remove block? \r\n\r\nArtist 1- Title 1"),
                                 prefix + QStringLiteral("Mark as played? ") + name,
                                 prefix + QStringLiteral("Select Cue 2? ") + name,
                                 prefix + QStringLiteral("Select Cue 1? ") + name,
                             }));
    const TWaitListRecord* e = list->Entry(0);
    // Cue 2 was toggled on and off again. Blocked and played together leave nothing to count,
    // hence the zero caption.
    EXPECT_TRUE(e->Blocked && e->Played && !e->UseCue2);
    EXPECT_EQ(list->CaptionTime(), QStringLiteral("00:00:00"));

    // With the third setting on, toggles apply without asking, so no new question is recorded.
    // Undoing both flags brings the one second of song 1 back into the caption.
    list->ApplySettings({true, false, true});
    EXPECT_TRUE(list->ToggleFlag(0, TWaitListFlag::Played));
    EXPECT_TRUE(list->ToggleFlag(0, TWaitListFlag::Blocked));
    EXPECT_FALSE(e->Blocked || e->Played);
    EXPECT_EQ(dialogs.shown.size(), 5);
    EXPECT_EQ(list->CaptionTime(), QStringLiteral("00:00:01"));
}

TEST_F(WaitListTest, MovingDeletingAndResettingKeepTheSelectionSensible) {
    Queue(5);
    list->SetSelected(3);
    // Moving the selected entry past either end stops at that end, and the selection follows the
    // moved entry.
    list->MoveSelected(+10); // a page past the end: last
    EXPECT_EQ(Order(), (QList<int>{1, 2, 3, 5, 4}));
    EXPECT_EQ(list->Selected(), 4);
    list->MoveSelected(-10); // a page before the top: first
    EXPECT_EQ(Order(), (QList<int>{4, 1, 2, 3, 5}));
    EXPECT_EQ(list->Selected(), 0);
    // The entry at index 1 (song 1) is moved to index 3: {4,1,2,3,5} becomes {4,2,3,1,5}.
    list->MoveEntry(1, 3); // a drag from 1 to 3
    EXPECT_EQ(Order(), (QList<int>{4, 2, 3, 1, 5}));

    dialogs.answer(false).answer(true);
    // With true, deletion asks first. The answer no keeps song 2, and the answer yes then removes
    // it. Deleting with false removes song 5 at index 3 without a question.
    EXPECT_FALSE(list->DeleteEntry(1, true));
    EXPECT_TRUE(list->DeleteEntry(1, true));
    EXPECT_TRUE(list->DeleteEntry(3, false));
    EXPECT_EQ(Order(), (QList<int>{4, 3, 1}));
    EXPECT_EQ(list->Selected(), 2) << "the last position when none is left at the old one";
    EXPECT_EQ(dialogs.shown, (QStringList{QStringLiteral("question: Delete waitlist item?"),
                                          QStringLiteral("question: Delete waitlist item?")}));

    for (int i = 0; i < 3; ++i)
        list->SetFlag(i, TWaitListFlag::Played, true);
    list->SetSelected(1);
    dialogs.answer(true);
    // After one confirmation, Played is cleared from the selected entry down to the end. Entry 0,
    // above the selection, keeps its flag.
    list->ResetFromHere();
    EXPECT_TRUE(list->Entry(0)->Played);
    EXPECT_FALSE(list->Entry(1)->Played || list->Entry(2)->Played);

    dialogs.answer(false).answer(true);
    // DeleteAll also asks: the answer no keeps all three entries, and the answer yes empties the
    // list, leaves nothing selected and zeroes the caption.
    list->DeleteAll();
    EXPECT_EQ(list->Count(), 3);
    list->DeleteAll();
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(list->Selected(), -1);
    EXPECT_EQ(list->CaptionTime(), QStringLiteral("00:00:00"));
}

TEST_F(WaitListTest, ShuffleIsAPermutationAndSelectsTheTop) {
    Queue(1);
    // One entry has only one order, and the shuffle still selects the top.
    list->Shuffle();
    EXPECT_EQ(Order(), QList<int>{1});
    EXPECT_EQ(list->Selected(), 0);

    for (int n = 2; n <= 12; ++n) {
        AddSong(n);
        list->AddSongToWaitList(SongGuid(n), TWaitListCaller::CopyPlaylist);
    }
    // A fixed seed makes the three shuffles repeat from run to run. Each sorted order must be 1 to
    // 12, and more than one distinct order must appear.
    QRandomGenerator seeded(7);
    list->SetRandomGenerator(&seeded);
    QSet<QList<int>> orders;
    for (int round = 0; round < 3; ++round) {
        list->Shuffle();
        QList<int> sorted = Order();
        orders.insert(sorted);
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    }
    EXPECT_GT(orders.size(), 1);
    EXPECT_EQ(list->Selected(), 0);
}

// The host supplies the library reads and the album lookup, so this list uses no fixture
// callbacks. An empty album name adds nothing.
TEST_F(WaitListTest, AlbumCopyAppendsInTrackOrderAndSkipsWhatIsThere) {
    for (int n = 1; n <= 5; ++n)
        AddSong(n);
    TWaitListHost host;
    host.ReadSong = [this](const QString& guid, TRecordStruct& r) {
        return DataSet().FillRecordStruct(guid, r, false, false);
    };
    host.AlbumSongs = [this](const QString& album) { return AlbumSongGuids(DataSet(), album); };
    TWaitList wl(host);
    EXPECT_EQ(wl.CopyAlbumToWaitList(QString()), 0);
    TRecordStruct three;
    ASSERT_TRUE(DataSet().FillRecordStruct(SongGuid(3), three, false, false));
    wl.AddToWaitList(three, TWaitListCaller::Fill);
    // "Album 1" holds songs 1, 3, 5 with tracks 99, 97, 95; the album name is compared
    // without regard to case, and a quote in it stays text.
    EXPECT_EQ(wl.CopyAlbumToWaitList(QStringLiteral("ALBUM 1")), 2);
    QStringList guids;
    for (int i = 0; i < wl.Count(); ++i)
        guids << wl.Entry(i)->MP3GUID;
    EXPECT_EQ(guids, (QStringList{SongGuid(3), SongGuid(5), SongGuid(1)}));
    // A name with quotes in it matches no album, adds nothing and leaves no error behind.
    EXPECT_EQ(wl.CopyAlbumToWaitList(QStringLiteral("x' or 'a'='a")), 0);
    EXPECT_TRUE(ErrorLog().isEmpty());
}

// The listeners are made before BeginUpdate so nothing is missed. Four adds inside the bracket are
// expected to reach the view as a single reset, with no row insertions, and one caption refresh
// totalling 4 × 1000 ms.
TEST_F(WaitListTest, SuspendedUpdatesTellTheViewOnce) {
    Heard reset(list.get(), &QAbstractItemModel::modelReset);
    Heard inserted(list.get(), &QAbstractItemModel::rowsInserted);
    Heard caption(list.get(), &TWaitList::CaptionChanged);
    list->BeginUpdate();
    Queue(4);
    list->EndUpdate();
    EXPECT_EQ(reset.count, 1);
    EXPECT_EQ(inserted.count, 0);
    EXPECT_EQ(caption.count, 1);
    EXPECT_EQ(list->CaptionTime(), QStringLiteral("00:00:04"));
    EXPECT_EQ(list->rowCount(), 4);
}
