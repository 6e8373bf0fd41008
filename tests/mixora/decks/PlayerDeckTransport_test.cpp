// The deck's transport on the rendered output: Play, Pause, Stop, the Cue button's press and
// release, the display as data (time texts, level meter, position), volume, mute, and the
// three things the deck must never do: act on an event of a song that went, stop a song
// because its level read below zero, or put the equaliser on anything but the song loaded now.
#include "PlayerDeckRig.h"
#include "uBassFrame.h"

#include <gtest/gtest.h>

namespace {

constexpr int kCue = 1500;

void loadTone(CountingDeck& d, int cue = kCue, int fade = 6000) {
    ASSERT_TRUE(d.load(toneSong(), cue, fade));
    d.events.clear();
}

} // namespace

TEST(PlayerDeckTransport, PlayPauseAndStopRaiseTheirEventsAndCaptions) {
    PlayerRig rig;
    CountingDeck d(rig);
    loadTone(d);
    EXPECT_EQ(d.deck.PlayCaption(), "Play");
    d.deck.PlayPause();
    EXPECT_TRUE(d.deck.IsPlaying());
    EXPECT_EQ(d.deck.PlayCaption(), "Pause");
    rig.renderMs(1000);
    EXPECT_NEAR(d.deck.GetEngine()->GetPosition(), kCue + 1000, 10);
    d.deck.SetMixDone(true);
    d.deck.PlayPause();
    EXPECT_FALSE(d.deck.IsPlaying());
    EXPECT_TRUE(d.deck.UserPaused());
    EXPECT_FALSE(d.deck.GetMixDone()); // a pause clears it
    EXPECT_EQ(d.deck.PlayCaption(), "Play");
    rig.renderMs(50); // the pause is heard (a short fade-out, then nothing moves)
    const int pausedAt = d.deck.GetEngine()->GetPosition();
    EXPECT_NEAR(pausedAt, kCue + 1000, 15);
    rig.renderMs(500);
    EXPECT_EQ(d.deck.GetEngine()->GetPosition(), pausedAt);
    d.deck.Play();
    d.deck.Play(); // playing already: nothing
    d.deck.StopSong();
    EXPECT_FALSE(d.deck.IsPlaying());
    EXPECT_EQ(d.events, QStringList({"play", "pause", "play", "stop"}));

    // An empty deck does not claim to play.
    ASSERT_TRUE(d.deck.Unload());
    d.events.clear();
    d.deck.Play();
    EXPECT_TRUE(d.events.isEmpty());
    EXPECT_EQ(d.deck.GetRecord().MP3GUID, "-1");
}

TEST(PlayerDeckTransport, CueButtonPressAndRelease) {
    struct Case {
        const char* label;
        bool startPlaying; // the deck plays from 3000 ms before the press
        bool rightButton;
        bool releaseOverPlay;
        bool playingAfter; // after the release
        int positionAfter; // ms, 300 ms after the release
        QStringList events;
    };
    const Case cases[] = {
        {"stopped, left press and release: plays while held, back at the cue",
         false,
         false,
         false,
         false,
         kCue,
         {"play", "cue"}},
        {"stopped, released over Play: keeps playing",
         false,
         false,
         true,
         true,
         kCue + 500 + 300,
         {"play"}},
        {"playing, left press: back at the cue", true, false, false, false, kCue, {"cue"}},
        {"right press: primed at the cue", true, true, false, false, kCue, {"cue"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PlayerRig rig;
        CountingDeck d(rig);
        loadTone(d);
        if (c.startPlaying) {
            d.deck.GetEngine()->SetPosition(3000);
            d.deck.Play();
            rig.renderMs(200);
            d.events.clear();
        }
        d.deck.CueButtonDown(c.rightButton);
        rig.renderMs(500);
        d.deck.CueButtonUp(c.releaseOverPlay);
        rig.renderMs(300);
        EXPECT_EQ(d.deck.IsPlaying(), c.playingAfter);
        EXPECT_NEAR(d.deck.GetEngine()->GetPosition(), c.positionAfter, 10);
        EXPECT_EQ(d.events, c.events);
    }
    // Over the Play button: the release point inside its rectangle (Cue button coordinates).
    EXPECT_TRUE(PlayerDeck::IsOverPlayButton(QPoint(80, 10), QRect(60, 0, 50, 30)));
    EXPECT_FALSE(PlayerDeck::IsOverPlayButton(QPoint(20, 10), QRect(60, 0, 50, 30)));
}

TEST(PlayerDeckTransport, DisplayShowsTimeLevelAndPosition) {
    struct Case {
        const char* label;
        bool remain;
        bool slowMachine;
        const char* text; // at 2345 ms of the 8000 ms song
    };
    const Case cases[] = {
        {"remaining", true, false, "00:05:65"},
        {"elapsed", false, false, "00:02:34"},
        {"remaining, slow machine: tenths", true, true, "00:05:6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PlayerRig rig;
        DeckSettings settings;
        settings.SlowMachine = c.slowMachine;
        CountingDeck d(rig, settings);
        loadTone(d, 0, 6000);
        if (!c.remain)
            d.deck.ToggleRemain();
        d.startDisplay();
        EXPECT_EQ(d.notify->interval(), c.slowMachine ? 100 : 20);
        d.deck.UpdateDisplay(2345, kToneSongMs);
        EXPECT_EQ(d.deck.TimeText(), c.text);
        EXPECT_EQ(d.deck.DisplayPosition(), 2345);

        // The level follows the tone (half scale) while it plays and decays by 250 per
        // update once it stops.
        d.deck.GetEngine()->SetPosition(2000);
        d.deck.Play();
        rig.renderMs(300);
        EXPECT_NEAR(d.deck.Level(), 16384, 200);
        EXPECT_NEAR(d.deck.LevelFraction(), 0.5, 0.01);
        EXPECT_NEAR(d.deck.DisplayPosition(), 2300, c.slowMachine ? 100 : 20);
        d.deck.StopSong();
        const int before = d.deck.Level();
        rig.renderMs(d.notify->interval() * 4);
        EXPECT_EQ(d.deck.Level(), before - 4 * PlayerDeck::kLevelDecay);
    }
}

TEST(PlayerDeckTransport, VolumeKnobMuteAndLockAreHeard) {
    PlayerRig rig;
    CountingDeck d(rig);
    loadTone(d, 2000, 6000);
    d.deck.Play();
    rig.renderMs(200);
    const double full =
        MixHarness::rmsDb(rig.channel(0, rig.sink->frames() - 4800, rig.sink->frames()));
    d.deck.SetVolumeKnob(500); // half the gain: -6 dB
    rig.renderMs(200);
    EXPECT_NEAR(MixHarness::rmsDb(rig.channel(0, rig.sink->frames() - 4800, rig.sink->frames())),
                full - 6.02, 0.3);
    d.deck.SetVolumeKnob(5000);
    EXPECT_EQ(d.deck.VolumeKnob(), PlayerDeck::kVolumeKnobMax);
    d.deck.ToggleMute();
    rig.renderMs(200);
    EXPECT_LT(MixHarness::rmsDb(rig.channel(0, rig.sink->frames() - 4800, rig.sink->frames())),
              -90.0);
    d.deck.ToggleMute();
    EXPECT_FALSE(d.deck.Muted());
    EXPECT_FALSE(d.deck.GetLocked());
    d.deck.ToggleLock();
    EXPECT_TRUE(d.deck.GetLocked());
    // A playing deck is not unloaded.
    EXPECT_FALSE(d.deck.Unload());
    EXPECT_EQ(d.deck.GetRecord().MP3GUID, songGuid(1));
}

// The end and mix-point events of a song arrive on this thread through the audio layer's
// event delivery; when the handler of the first one replaces the song, the second one,
// already due in the same delivery, must not act on the new song.
TEST(PlayerDeckTransport, AnEventOfASongThatWentIsDropped) {
    PlayerRig rig(4800); // 100 ms blocks: the mix point and the end are delivered together
    DeckSettings settings;
    settings.AutoPilot = false;
    CountingDeck d(rig, settings);
    // The fade lies at the end: the mix point comes 16 ms before it, with the end.
    loadTone(d, 1000, kToneSongMs);
    int mixes = 0;
    d.deck.OnMixPoint = [&](IPlayer*) {
        ++mixes;
        // The mixer's part: this song is done; the next one is loaded in its place.
        d.deck.StopSong();
        EXPECT_TRUE(d.load(kiloSong(), 300, 3000, 2));
    };
    d.deck.GetEngine()->SetPosition(kToneSongMs - 150);
    d.deck.Play();
    rig.renderMs(600);
    EXPECT_EQ(mixes, 1);
    // Had the old song's end reached the deck, it would have gone back to a cue and raised
    // OnDeckCue once more; the new song sits at its own cue.
    EXPECT_EQ(d.count("cue"), 1);
    EXPECT_EQ(d.deck.GetRecord().MP3GUID, songGuid(2));
    EXPECT_FALSE(d.deck.IsPlaying());
    EXPECT_EQ(d.deck.GetEngine()->GetPosition(), 300);

    // An unloaded song's events never come either.
    d.deck.GetEngine()->SetPosition(2900);
    d.deck.Play();
    rig.renderMs(50);
    d.deck.StopSong();
    ASSERT_TRUE(d.deck.Unload());
    rig.renderMs(1500);
    EXPECT_EQ(mixes, 1);
}

// The display update used to stop the deck when the level read below zero, which happens
// when the song has just run out and its end event is still on its way: in automatic mode
// that stop came first and ended the transition early. Only the end event ends a song now.
TEST(PlayerDeckTransport, ALevelBelowZeroDoesNotStopTheDeck) {
    PlayerRig rig;
    CountingDeck d(rig);
    loadTone(d, 1000, 6000);
    d.deck.SetMixDone(false);
    d.deck.GetEngine()->SetPosition(kToneSongMs - 100);
    d.deck.Play();
    // The song runs out while no event is delivered.
    rig.renderSilentlyMs(300);
    EXPECT_LT(d.deck.GetEngine()->GetLevel(), 0);
    d.deck.UpdateDisplay();
    EXPECT_EQ(d.count("stop"), 0);
    EXPECT_EQ(d.deck.GetEngine()->GetState(), FrameState::Playing);
    // Its end arrives: in automatic mode, without a mix yet, it is the mix point.
    rig.renderMs(50);
    EXPECT_EQ(d.count("mix"), 1);
    EXPECT_EQ(d.count("stop"), 0);
}

// The equaliser was put on a channel kept from an earlier song; it must follow the song
// loaded now, also when set while no song is loaded.
TEST(PlayerDeckTransport, TheEqualiserFollowsTheSongLoadedNow) {
    struct Case {
        const char* label;
        bool resetEq;
        double expectedDb; // the 1 kHz tone against flat
    };
    const Case cases[] = {
        {"kept over the load", false, -15.0},
        {"\"ResetEQ\": flat again", true, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PlayerRig rig;
        DeckSettings settings;
        settings.ResetEQ = c.resetEq;
        CountingDeck d(rig, settings);
        ASSERT_TRUE(d.load(kiloSong(), 0, 3500));
        d.deck.Play();
        rig.renderMs(500);
        const auto flat = rig.channel(0, 4800, 24000);
        d.deck.StopSong();
        const StreamHandle first = d.deck.GetEngine()->MainChannel();
        ASSERT_TRUE(d.deck.Unload());
        // Set while nothing is loaded: kept for the next song, no freed stream touched.
        d.deck.SetEqGain(1, -150);
        EXPECT_FALSE(rig.engine->exists(first));

        ASSERT_TRUE(d.load(kiloSong(), 0, 3500, 2));
        const StreamHandle second = d.deck.GetEngine()->MainChannel();
        EXPECT_NE(second, first);
        EXPECT_FLOAT_EQ(rig.engine->eq(second, 1).gainDb, float(c.expectedDb));
        EXPECT_FLOAT_EQ(rig.engine->eq(second, 1).centreHz, 1000.0f);
        const int64_t start = rig.sink->frames();
        d.deck.Play();
        rig.renderMs(500);
        const auto heard = rig.channel(0, start + 4800, start + 24000);
        EXPECT_NEAR(MixHarness::toneDb(heard, 48000, 1000.0) -
                        MixHarness::toneDb(flat, 48000, 1000.0),
                    c.expectedDb, 0.5);
    }
}
