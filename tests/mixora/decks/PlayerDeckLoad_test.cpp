// Loading a song onto the deck: the texts on the way, the stored duration, the refusals and
// failures with their status, texts and log lines, the peaks with the simple auto gain (from
// a computation and from a peak file), and the wait list loading through the deck.
#include "PlayerDeckRig.h"
#include "WaitFor.h"
#include "uBassFrame.h"
#include "uLog.h"
#include "uPeak.h"
#include "uWaitList.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Reads the whole error log as UTF-8 and returns an empty string when it can't be opened, so a
// missing log and an empty one look the same to the checks below.
QString errorLog() {
    QFile f(ErrorLogPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST(PlayerDeckLoad, ShowsTheStepsThenTheSongAndStoresAMissingDuration) {
    PlayerRig rig;
    CountingDeck d(rig);
    // Records the artist line at each TextsChanged signal, so the steps the load shows are kept in
    // the order they appeared.
    QStringList artistLines;
    QObject::connect(&d.deck, &PlayerDeck::TextsChanged,
                     [&] { artistLines << d.deck.ArtistLine(); });
    TRecordStruct record;
    fillRecord(record, toneSong(), 1000, 6000);
    record.Bitrate = QStringLiteral("1411");
    record.Encoder = QStringLiteral("PCM");
    record.Genre = QStringLiteral("Pop");
    record.Year = QStringLiteral("1999");
    // A Duration of -1 counts as unknown: the load measures the song (8000 ms for the tone song)
    // and writes it back with the one update checked below.
    record.Duration = -1;
    // A PlayerID of -1 is replaced during the load; this deck reports 0 afterwards.
    record.PlayerID = -1;
    int status = -1;
    ASSERT_TRUE(d.deck.LoadSong(record, status));
    EXPECT_EQ(status, 0);

    // The same line can be emitted several times, so duplicates are dropped and only the distinct
    // steps are compared, in order.
    artistLines.removeDuplicates();
    EXPECT_EQ(artistLines, QStringList({"Busy loading file...", "Cueing record...", "Kalomi"}));
    EXPECT_EQ(d.deck.TitleText(), "Rateno");
    EXPECT_EQ(d.deck.YearText(), "1999");
    EXPECT_EQ(d.deck.QualityText(), "1411 (PCM)   Pop");
    EXPECT_EQ(d.deck.DurationText(), "00:08:00");
    EXPECT_EQ(d.deck.PositionMaximum(), kToneSongMs);
    EXPECT_EQ(d.deck.GetRecord().Duration, kToneSongMs);
    EXPECT_EQ(d.deck.GetRecord().PlayerID, 0);
    EXPECT_EQ(d.sql,
              QStringList({QStringLiteral("Update MP3 set Duration = 8000 where MP3GUID = '%1'")
                               .arg(songGuid(1))}));
    EXPECT_EQ(d.events, QStringList({"cue", "afterload"}));
    EXPECT_EQ(d.deck.CurrentFade(), 6000);
    EXPECT_EQ(d.deck.GetFadeSpeed(), -1);
    EXPECT_EQ(d.deck.GetMixMode(), 0);
    EXPECT_FALSE(d.deck.GetQuiet());

    // A known duration is left alone; the deck's own copy is what it changes.
    record.Duration = 7999;
    // Clears the captured SQL so that only the second load's statements are checked; with Duration
    // now 7999, no update is expected.
    d.sql.clear();
    ASSERT_TRUE(d.deck.LoadSong(record, status));
    EXPECT_TRUE(d.sql.isEmpty());
    // The caller's record still holds its own Cue1, because the load works on the deck's copy.
    EXPECT_EQ(record.Cue1, 1000);
}

TEST(PlayerDeckLoad, SongsThatCannotLoadGiveStatusTwoAndLeaveTheDeckUsable) {
    struct Case {
        const char* label;
        QByteArray bytes; // the file's content; null: no file at all
    };
    // Three ways a song can fail to load: a path with no file, a file of zero bytes, and 40000
    // seeded bytes that are not audio.
    const Case cases[] = {
        {"missing file", QByteArray()},
        {"empty file", QByteArray("")},
        {"damaged file", AudioFixtures::seededBytes(40000, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PlayerRig rig;
        CountingDeck d(rig);
        // A null byte array builds only a path and writes nothing, so the file really is absent.
        const QString path =
            c.bytes.isNull() ? rig.folder.file("gone.mp3") : rig.folder.write("song.mp3", c.bytes);
        TRecordStruct record;
        fillRecord(record, path, 1000, 5000);
        record.Duration = -1;
        // Status starts at 0 here, so reading 2 afterwards shows that the failed load set it.
        int status = 0;
        EXPECT_FALSE(d.deck.LoadSong(record, status));
        EXPECT_EQ(status, 2);
        EXPECT_EQ(d.deck.ArtistLine(), "Error loading file");
        EXPECT_TRUE(d.deck.TitleText().isEmpty());
        EXPECT_EQ(d.deck.GetRecord().MP3GUID, "-1");
        EXPECT_TRUE(d.sql.isEmpty()); // nothing of the library changes
        EXPECT_EQ(d.events, QStringList({"afterload"}));
        EXPECT_FALSE(errorLog().isEmpty());
        // A song that never loaded leaves no peak computation running.
        EXPECT_FALSE(d.deck.PeakTimerActive());

        // Still usable.
        EXPECT_TRUE(d.load(toneSong(), 1000, 5000, 1, &status));
        EXPECT_EQ(status, 0);
        EXPECT_EQ(d.deck.ArtistLine(), "Kalomi");
    }
}

TEST(PlayerDeckLoad, ALoadWhilePlayingIsRefusedAndThePlayingSongSoundsTheSame) {
    std::vector<float> reference;
    // Two passes, each on a fresh rig: the first records the output with no load attempt, and the
    // second tries a load while playing; the two outputs must match sample for sample.
    for (const bool tryLoad : {false, true}) {
        SCOPED_TRACE(tryLoad ? "with a load" : "reference");
        PlayerRig rig;
        CountingDeck d(rig);
        ASSERT_TRUE(d.load(toneSong(), 900, 6000));
        d.deck.Play();
        rig.renderMs(500);
        if (tryLoad) {
            int status = 0;
            // Status 4 is the refusal while playing; the deck keeps its record, its texts and its
            // single afterload event.
            EXPECT_FALSE(d.load(kiloSong(), 0, 3000, 2, &status));
            EXPECT_EQ(status, 4);
            EXPECT_TRUE(errorLog().contains(
                QStringLiteral(
                    "Kan niet laden. Playermode : Playing. IsPlaying : True. Player 0 : %1")
                    .arg(kiloSong())))
                << errorLog().toStdString();
            EXPECT_EQ(d.deck.GetRecord().MP3GUID, songGuid(1));
            EXPECT_EQ(d.deck.ArtistLine(), "Kalomi");
            EXPECT_EQ(d.count("afterload"), 1);
        }
        rig.renderMs(500);
        if (!tryLoad) {
            // The reference pass also checks that the song is heard, so two equally silent outputs
            // cannot pass the comparison.
            reference = rig.sink->output();
            ASSERT_GT(MixHarness::rmsDb(rig.channel(0, 0, 48000)), -20.0); // it is heard
        } else {
            EXPECT_EQ(rig.sink->output(), reference);
        }
    }
}

TEST(PlayerDeckLoad, PeaksSetTheSimpleAutoGainFromAComputationAndFromTheirFile) {
    using namespace AudioFixtures;
    QString error;
    const QString song = cachedFixture(
        "deck-loud-3s", Encoding::Wav, [] { return tone(3.0, 440.0, 0.8, 48000); }, &error);
    ASSERT_FALSE(song.isEmpty()) << error.toStdString();
    // 0.8 of full scale: 1000 + (32767 - 26214) / 26214 * 1000 = 1250.
    constexpr int kKnob = 1250;

    PlayerRig rig;
    DeckSettings settings;
    // Peaks drive the volume knob only when simple auto gain is on; StaticPeaks also keeps them in
    // a file for later loads.
    settings.UseSimpleAutoGain = true;
    settings.StaticPeaks = true;
    // The peak file is the Peaks folder plus the song's GUID plus ".PEAK"; its existence is what
    // shows the peaks were saved.
    const QString peakFile = rig.folder.file("Peaks/") + songGuid(1) + ".PEAK";
    {
        CountingDeck d(rig, settings);
        ASSERT_TRUE(d.load(song, 0, 2500));
        EXPECT_TRUE(d.deck.PeakTimerActive());
        // Until peaks arrive the knob sits at normal; afterwards it reads about 1250 and the
        // engine gain about 1.25, the knob divided by 1000.
        EXPECT_EQ(d.deck.VolumeKnob(), PlayerDeck::kVolumeKnobNormal);
        ASSERT_TRUE(rig.renderUntil([&] { return d.count("peaks") > 0; }, 2000));
        EXPECT_EQ(d.count("peaks"), 1);
        EXPECT_FALSE(d.deck.PeakTimerActive());
        EXPECT_NEAR(d.deck.VolumeKnob(), kKnob, 3);
        EXPECT_NEAR(d.deck.GetEngine()->GetGain(), kKnob / 1000.0, 0.003);
        // "StaticPeaks": the computed peaks are kept in the song's peak file.
        ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(peakFile); }));
        // Waits for the peak file's writer threads to finish before this deck is destroyed and the
        // next block reads the file.
        ASSERT_TRUE(
            WaitFor([&] { return d.deck.GetEngine()->GetPeakFile().pendingThreads() == 0; }));
    }
    {
        // A second deck on the same rig finds the peak file written by the first block, so no
        // computation is needed.
        CountingDeck d(rig, settings);
        ASSERT_TRUE(d.load(song, 0, 2500));
        EXPECT_EQ(d.deck.VolumeKnob(), PlayerDeck::kVolumeKnobNormal); // "ResetGain"
        // Read from the file: no computation runs, the peaks come when the file is in.
        EXPECT_FALSE(d.deck.PeakTimerActive());
        ASSERT_TRUE(WaitFor([&] { return d.count("peaks") > 0; }));
        EXPECT_NEAR(d.deck.VolumeKnob(), kKnob, 3);
        EXPECT_TRUE(d.deck.PeaksReady());
    }
}

TEST(PlayerDeckLoad, TheWaitListLoadsOntoTheDeckThroughItsDeckInterface) {
    PlayerRig rig;
    CountingDeck d(rig);
    TWaitListHost host;
    // FreeDeck always returns this deck, so every wait list load lands here.
    host.FreeDeck = [&]() -> IWaitListDeck* { return &d.deck; };
    // ReadSong fills a record for any GUID and keeps the GUID it was asked for.
    host.ReadSong = [](const QString& guid, TRecordStruct& record) {
        fillRecord(record, toneSong(), 1000, 5000);
        record.MP3GUID = guid;
        return true;
    };
    TWaitList waitList(host);
    TRecordStruct song;
    fillRecord(song, toneSong(), 1000, 5000);
    song.MP3GUID = songGuid(3);
    ASSERT_TRUE(waitList.AddToWaitList(song, TWaitListCaller::CopyPlaylist));
    // Loading entry 0 goes through the deck's wait list interface; the song arrives marked
    // FromWaitList and not armed.
    ASSERT_TRUE(waitList.LoadWaitListEntry(0));
    const IWaitListDeck& deck = d.deck;
    EXPECT_EQ(deck.CurrentSong().MP3GUID, songGuid(3));
    EXPECT_TRUE(deck.CurrentSong().FromWaitList);
    EXPECT_FALSE(deck.Armed());
    EXPECT_EQ(d.count("afterload"), 1);

    // With the mixer's loading rules in place, the wait list's load goes through them.
    QString reason;
    // This hook refuses every load and records its reason, so the wait list's own load must fail.
    d.deck.OnWaitListLoad = [&](PlayerDeck*, const TRecordStruct&, const QString& why) {
        reason = why;
        return false;
    };
    song.MP3GUID = songGuid(4);
    ASSERT_TRUE(waitList.AddToWaitList(song, TWaitListCaller::CopyPlaylist));
    EXPECT_FALSE(waitList.LoadWaitListEntry(1));
    // The reason string tells the hook that the load came from the wait list.
    EXPECT_EQ(reason, "LoadWaitListItem");
}
