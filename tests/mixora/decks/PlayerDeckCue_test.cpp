// The deck's cue sets and mix point on real songs: where a load cues, which fade it mixes
// at (heard as the mix-point event on the rendered output), what is computed and stored
// once, and the warning 30 s before the fade.
#include "PlayerDeckRig.h"
#include "uBassFrame.h"

#include <gtest/gtest.h>

namespace {

constexpr int kAutoCue = 1000;  // the tone song's first sound
constexpr int kAutoFade = 7000; // just after its last loud sample
constexpr int kTolerance = 20;  // ms: event delivery and the search's resolution

} // namespace

TEST(PlayerDeckCue, LoadCuesAndMixesAtTheCurrentSetsPoints) {
    struct Case {
        const char* label;
        int cueSet;
        int cue1, cue2, fade1, fade2;
        int cuedAt;      // where the load leaves the song
        int mixesAt;     // where the mix-point event is heard
        int storedCue1;  // the record's Cue1 after the load
        int storedFade1; // the record's Fade1 after the load
        bool cue1Sql;    // "Update MP3 set Cue1" ran (once)
        bool fade1Sql;   // "Update MP3 set Fade1" ran (once)
    };
    const Case cases[] = {
        {"no Cue1: searched once and stored", 1, -1, -1, 5000, -1, kAutoCue, 5000, kAutoCue, 5000,
         true, false},
        {"Cue1 0: cued at 0, no search", 1, 0, -1, 5000, -1, 0, 5000, 0, 5000, false, false},
        {"set 2 without Cue2 cues at Cue1, without Fade2 mixes at Fade1", 2, 1500, -1, 5000, -1,
         1500, 5000, 1500, 5000, false, false},
        {"set 2 with its own points", 2, 1500, 2500, 5000, 6000, 2500, 6000, 1500, 5000, false,
         false},
        {"set 1 ignores set 2", 1, 1500, 2500, 5000, 6000, 1500, 5000, 1500, 5000, false, false},
        {"no Fade1: searched once and stored", 1, 1500, -1, -1, -1, 1500, kAutoFade, 1500,
         kAutoFade, false, true},
        {"fade 0 replaced by the automatic fade, not stored", 1, 1500, -1, 0, -1, 1500, kAutoFade,
         1500, kAutoFade, false, false},
        {"nothing set: both searched and stored", 1, -1, -1, -1, -1, kAutoCue, kAutoFade, kAutoCue,
         kAutoFade, true, true},
    };
    const QString song = toneSong();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PlayerRig rig;
        CountingDeck d(rig);
        TRecordStruct record;
        fillRecord(record, song, c.cue1, c.fade1);
        record.Cue2 = c.cue2;
        record.Fade2 = c.fade2;
        record.CueSet = c.cueSet;
        record.Duration = kToneSongMs;
        int status = -1;
        ASSERT_TRUE(d.deck.LoadSong(record, status));
        EXPECT_EQ(status, 0);

        EXPECT_NEAR(d.deck.GetEngine()->GetPosition(), c.cuedAt, kTolerance);
        EXPECT_NEAR(d.deck.GetCue(), c.cuedAt, kTolerance);
        EXPECT_NEAR(d.deck.GetRecord().Cue1, c.storedCue1, kTolerance);
        EXPECT_NEAR(d.deck.GetRecord().Fade1, c.storedFade1, kTolerance);
        EXPECT_NEAR(d.deck.CurrentFade(), c.mixesAt, kTolerance);
        EXPECT_EQ(d.sql.filter("set Cue1").size(), c.cue1Sql ? 1 : 0)
            << d.sql.join('\n').toStdString();
        EXPECT_EQ(d.sql.filter("set Fade1").size(), c.fade1Sql ? 1 : 0);
        if (c.cue1Sql) {
            EXPECT_EQ(d.sql.filter("set Cue1").first(),
                      QStringLiteral("Update MP3 set Cue1 = %1 where MP3GUID = '%2'")
                          .arg(d.deck.GetRecord().Cue1)
                          .arg(songGuid(1)));
        }
        // Points computed at the load are saved: no change marks.
        EXPECT_FALSE(d.deck.GetCue1Mark() || d.deck.GetFade1Mark());
        EXPECT_EQ(d.count("cue"), 1);
        EXPECT_EQ(d.count("cuechanged"), 0); // quiet during the load

        // Back to the cue twice more: nothing is searched or stored again.
        d.deck.GoToCue();
        d.deck.SetCueSet(c.cueSet);
        EXPECT_EQ(d.sql.filter("set Cue1").size(), c.cue1Sql ? 1 : 0);
        EXPECT_EQ(d.sql.filter("set Fade1").size(), c.fade1Sql ? 1 : 0);

        // Heard: the mix point comes at the fade of the current set.
        d.deck.GetEngine()->SetPosition(c.mixesAt - 300);
        d.deck.Play();
        ASSERT_TRUE(rig.renderUntil([&] { return d.count("mix") > 0; }, 600));
        EXPECT_NEAR(d.mixPositions.front(), c.mixesAt, kTolerance);
    }
}

TEST(PlayerDeckCue, SettingTheCueFollowsTheCueSetRules) {
    PlayerRig rig;
    CountingDeck d(rig);
    ASSERT_TRUE(d.load(toneSong(), 0, 5000));

    // Cue1 0 counts as set: a cue at 0 stays 0.
    d.deck.SetCue(0);
    EXPECT_EQ(d.deck.GetCue1(), 0);
    EXPECT_TRUE(d.deck.GetCue1Mark());
    EXPECT_EQ(d.deck.CueLight(1), CueMarkLight::Green);

    // Without Cue1 a cue at 0 leaves it unset; a negative one too.
    d.deck.GetRecord().Cue1 = -1;
    d.deck.SetCue(0);
    EXPECT_EQ(d.deck.GetCue1(), -1);
    d.deck.SetCue(-20);
    EXPECT_EQ(d.deck.GetCue1(), -1);
    d.deck.SetCue(1200);
    EXPECT_EQ(d.deck.GetCue1(), 1200);

    // Set 2 takes what it is given; reading through the interface, a second pair equal to
    // the first reads as not set.
    d.deck.SetQuiet(true);
    d.deck.SetCueSet(2);
    d.deck.SetCue(1200);
    EXPECT_EQ(d.deck.GetRecord().Cue2, 1200);
    EXPECT_EQ(d.deck.GetCue2(), -1);
    d.deck.SetFade(5000);
    EXPECT_EQ(d.deck.GetFade2(), -1);
    EXPECT_EQ(d.deck.CueLight(2), CueMarkLight::Red);
    EXPECT_EQ(d.count("cuechanged"), 0);
    d.deck.SetQuiet(false);
    d.deck.SetCueSet(1);
    EXPECT_EQ(d.count("cuechanged"), 1);

    // Fade types: 3 reads as 1 for mixing; -1 reads as 3 for editing and 3 is stored as -1.
    d.deck.SetFadeType(3);
    EXPECT_EQ(d.deck.GetFadeType(), 1);
    d.deck.SetFadeTypeForEdit(3);
    EXPECT_EQ(d.deck.GetFadeType1(), -1);
    EXPECT_EQ(d.deck.GetFadeTypeForEdit(), 3);
    d.deck.ClearMarks();
    EXPECT_EQ(d.deck.CueLight(1), CueMarkLight::None);
    d.deck.SetFade1Mark(true);
    EXPECT_EQ(d.deck.CueLight(1), CueMarkLight::Yellow);
}

TEST(PlayerDeckCue, PrepareNextIsRaisedOncePerArming) {
    struct Case {
        const char* label;
        bool autoPilot;
        bool armed;
        int playFrom;
        int raisedAt; // song position of the raise; -1 never
        bool rearm;   // armed again after the raise: raised once more
    };
    constexpr int kFade = 38000;
    const Case cases[] = {
        {"30 s before the fade", true, true, 5000, kFade - 30000, false},
        {"play starting inside the 30 s: at once", true, true, 20000, 20000, false},
        {"armed again: once more", true, true, 20000, 20000, true},
        {"not armed", true, false, 20000, -1, false},
        {"automatic mode off", false, true, 20000, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PlayerRig rig;
        DeckSettings settings;
        settings.AutoPilot = c.autoPilot;
        CountingDeck d(rig, settings);
        d.startDisplay();
        std::vector<int> at;
        d.deck.OnPrepareNext = [&](IPlayer*) { at.push_back(d.deck.GetEngine()->GetPosition()); };
        ASSERT_TRUE(d.load(longSong(), 0, kFade));
        EXPECT_FALSE(d.deck.GetArmed()); // a load disarms
        d.deck.SetArmed(c.armed);
        d.deck.GetEngine()->SetPosition(c.playFrom);
        d.deck.Play();
        rig.renderMs(std::max(0, c.raisedAt - c.playFrom) + 500);
        if (c.raisedAt < 0) {
            EXPECT_TRUE(at.empty());
            continue;
        }
        ASSERT_EQ(at.size(), 1u);
        EXPECT_NEAR(at[0], c.raisedAt, 40); // within two ticks
        EXPECT_FALSE(d.deck.GetArmed());
        if (c.rearm) {
            d.deck.SetArmed(true);
            rig.renderMs(500);
            EXPECT_EQ(at.size(), 2u);
        }
        rig.renderMs(1000);
        EXPECT_EQ(at.size(), c.rearm ? 2u : 1u);
    }
}

TEST(PlayerDeckCue, EndOfSongInAutomaticModeIsTheMixPointUnlessTheMixWasDone) {
    struct Case {
        const char* label;
        bool autoPilot;
        bool mixDoneAtFade; // the mixer takes the fade point's event
        bool mixAtEnd;      // OnMixPoint once more at the end
        bool backAtCue;     // stopped and cued at the end
    };
    const Case cases[] = {
        {"automatic, no mix yet: the end is the mix point", true, false, true, false},
        {"automatic, mixed at the fade: back to the cue", true, true, false, true},
        {"manual: back to the cue", false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PlayerRig rig;
        DeckSettings settings;
        settings.AutoPilot = c.autoPilot;
        CountingDeck d(rig, settings);
        d.startDisplay();
        ASSERT_TRUE(d.load(toneSong(), 1500, 6000));
        d.deck.OnMixPoint = [&](IPlayer*) {
            d.events << QStringLiteral("mix");
            d.mixPositions.push_back(d.deck.GetEngine()->GetPosition());
            if (c.mixDoneAtFade)
                d.deck.SetMixDone(true);
        };
        d.deck.GetEngine()->SetPosition(5500);
        d.deck.Play();
        rig.renderMs(kToneSongMs - 5500 + 300);

        ASSERT_GE(d.mixPositions.size(), 1u);
        EXPECT_NEAR(d.mixPositions[0], 6000, kTolerance);
        EXPECT_EQ(d.mixPositions.size(), c.mixAtEnd ? 2u : 1u);
        if (c.mixAtEnd) {
            EXPECT_NEAR(d.mixPositions[1], kToneSongMs, kTolerance);
            // Left at its end: the remaining time reads zero.
            EXPECT_TRUE(d.deck.Remain());
            EXPECT_EQ(d.deck.TimeText(), "00:00:00");
        }
        if (c.backAtCue) {
            EXPECT_FALSE(d.deck.IsPlaying());
            EXPECT_EQ(d.deck.GetEngine()->GetPosition(), 1500);
            EXPECT_EQ(d.count("cue"), 2); // the load's and the end's
            EXPECT_FALSE(d.deck.GetMixDone());
            EXPECT_EQ(d.deck.TimeText(), "00:06:50");
        }
    }
}
