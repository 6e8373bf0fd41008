// The mixer's transitions rendered offline on the audio clock: the outgoing deck (440 Hz,
// left channel) and the incoming deck (660 Hz, right channel) measured every 10 ms.
#include "DeckMixerRig.h"

#include "uBassFrame.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr int kTick = 480; // frames per fade tick
constexpr int kRamp = 192; // the audio layer glides to a new volume over 4 ms

// The engine keeps volumes in whole hundredths.
constexpr double kVolumeTolerance = 0.005 + 1e-4;

// Left plays a 440 Hz song mixing at 2 s with `fadeType`; right holds a 660 Hz song.
void startLeftSong(MixerRig& r, int fadeType, int fade = 2000) {
    ASSERT_TRUE(r.loadOn(r.left, *MixerRig::song(440, 1, 0, fade, fadeType)));
    ASSERT_TRUE(r.loadOn(r.right, *MixerRig::song(660, 2, 0, 5000, 1)));
    r.left.Play();
    ASSERT_TRUE(r.left.IsPlaying());
}

double level(MixerRig& r, int channel, double hz, int64_t from, int64_t to) {
    return toneLevel(r, channel, from, to, hz);
}

TEST(DeckMixerRender, FadeOfTypeOneAtSpeedFiveFollowsTheCurveForTwoHundredTicks) {
    TMixerSettings settings;
    settings.SlowFadeSpeed = 5;
    MixerRig r(settings);
    startLeftSong(r, 1);
    r.upcoming.push_back(MixerRig::song(440, 3, 0, 4000, 1));
    r.rig.renderMs(2000 + 200 * 10 + 200);

    ASSERT_EQ(r.started.size(), 1u);
    ASSERT_EQ(r.ended.size(), 1u);
    const int64_t t0 = r.started[0];
    EXPECT_NEAR(double(t0), double(msFrames(2000)), 480.0); // at the fade point
    const double full440 = level(r, 0, 440, t0 - 2 * kTick + kRamp, t0 - kTick);
    const double full660 = 0.5 * 32767.0 / 32768.0;
    ASSERT_NEAR(full440, full660, 0.001);
    // The incoming song plays at full level from its first moment.
    EXPECT_LT(level(r, 1, 660, t0 - kTick, t0), 0.001);
    EXPECT_NEAR(level(r, 1, 660, t0 + kRamp, t0 + kTick) / full660, 1.0, 0.002);

    for (int k = 1; k < 200; ++k) {
        const int64_t from = t0 + int64_t(k) * kTick + kRamp;
        const double expected = std::pow((1000.0 - 5.0 * k) / 999.0, 3.0);
        EXPECT_NEAR(level(r, 0, 440, from, t0 + int64_t(k + 1) * kTick) / full440, expected,
                    kVolumeTolerance)
            << "after tick " << k;
        EXPECT_NEAR(level(r, 1, 660, from, t0 + int64_t(k + 1) * kTick) / full660, 1.0, 0.002);
    }
    // Silent and stopped after 200 ticks, the fader back at the centre.
    EXPECT_EQ(r.ended[0], t0 + 200 * kTick);
    EXPECT_LT(level(r, 0, 440, t0 + 200 * kTick + kRamp, t0 + 210 * kTick), 0.0005);
    EXPECT_FALSE(r.left.IsPlaying());
    EXPECT_TRUE(r.right.IsPlaying());
    EXPECT_EQ(r.mixer.FaderPosition(), TDeckMixer::kFaderCentre);
    EXPECT_FALSE(r.mixer.TransitionRunning());
    EXPECT_EQ(r.mixer.Incoming(), &r.right);
    // Finished once, as an automatic transition; the next song went onto the freed deck.
    EXPECT_EQ(r.played, QStringList{songGuid(2) + "+"});
    EXPECT_EQ(r.left.GetRecord().MP3GUID, songGuid(3));
    EXPECT_FALSE(r.left.IsPlaying());
    EXPECT_FALSE(r.right.GetArmed()); // the deck on air waits for no second load
}

TEST(DeckMixerRender, CutIsGoneAfterOneTick) {
    MixerRig r;
    startLeftSong(r, 0);
    r.rig.renderMs(2300);
    ASSERT_EQ(r.started.size(), 1u);
    const int64_t t0 = r.started[0];
    ASSERT_EQ(r.ended.size(), 1u);
    EXPECT_EQ(r.ended[0], t0 + kTick);
    EXPECT_GT(level(r, 0, 440, t0 + kRamp, t0 + kTick), 0.45);
    EXPECT_LT(level(r, 0, 440, t0 + kTick + kRamp, t0 + 3 * kTick), 0.0005);
    EXPECT_FALSE(r.left.IsPlaying());
    EXPECT_TRUE(r.right.IsPlaying());
    EXPECT_EQ(r.mixer.FaderPosition(), TDeckMixer::kFaderCentre);
}

// A hold, and a song without fade type (held as well): the outgoing song plays to its end
// at full level, then stops; the song is finished once although its end and the hold
// timer both come.
class HeldTransition : public ::testing::TestWithParam<int> {};

TEST_P(HeldTransition, PlaysToItsEndAtFullLevel) {
    MixerRig r;
    startLeftSong(r, GetParam());
    r.rig.renderMs(6500);
    ASSERT_EQ(r.started.size(), 1u);
    EXPECT_NEAR(double(r.started[0]), double(msFrames(2000)), 480.0);
    EXPECT_NEAR(level(r, 0, 440, msFrames(5900), msFrames(5990)), 0.5, 0.002);
    EXPECT_NEAR(level(r, 1, 660, msFrames(5900), msFrames(5990)), 0.5, 0.002);
    ASSERT_EQ(r.ended.size(), 1u);
    EXPECT_NEAR(double(r.ended[0]), double(msFrames(6000)), double(msFrames(20)));
    EXPECT_FALSE(r.left.IsPlaying());
    EXPECT_TRUE(r.right.IsPlaying());
    EXPECT_EQ(r.mixer.FaderPosition(), TDeckMixer::kFaderCentre);
    EXPECT_EQ(r.played.size(), 1);
    EXPECT_TRUE(r.played.value(0).startsWith(songGuid(2)));
}

INSTANTIATE_TEST_SUITE_P(HoldAndNoFadeType, HeldTransition, ::testing::Values(2, -1, 7));

// A song that reaches its end without passing its fade point (it lies before the cue point):
// the deck raises the mix point from the end of the song, when it has already stopped and so
// looks free. The song cued on the other deck comes in all the same, and the ended one is
// not started again. A fade point at the song's end hands over the same way.
struct EndCase {
    int cue, fade;
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << "cue " << c.cue << " fade " << c.fade;
}

class MixAtSongEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(MixAtSongEnd, HandsOverToTheSongCuedOnTheOtherDeck) {
    MixerRig r;
    ASSERT_TRUE(r.loadOn(r.left, *MixerRig::song(440, 1, GetParam().cue, GetParam().fade, 1)));
    ASSERT_TRUE(r.loadOn(r.right, *MixerRig::song(660, 2, 0, 5000, 1)));
    r.left.Play();
    r.upcoming.push_back(MixerRig::song(440, 3, 0, 4000, 1));
    // To the end of the song, the 200 ticks of the fade and a little more.
    r.rig.renderMs(6000 - GetParam().cue + 200 * 10 + 500);

    ASSERT_EQ(r.started.size(), 1u);
    const int64_t t0 = r.started[0];
    EXPECT_NEAR(double(t0), double(msFrames(6000 - GetParam().cue)), double(msFrames(20)));
    EXPECT_EQ(r.mixer.Incoming(), &r.right);
    EXPECT_TRUE(r.right.IsPlaying());
    EXPECT_FALSE(r.left.IsPlaying());
    // The 660 Hz song sounds from the hand-over on; the 440 Hz song is not heard again.
    const int64_t until = msFrames(8400 - GetParam().cue);
    EXPECT_GT(level(r, 1, 660, t0 + kRamp + kTick, until), 0.45);
    EXPECT_LT(level(r, 0, 440, t0 + kRamp + kTick, until), 0.0005);
    ASSERT_EQ(r.played.size(), 1);
    EXPECT_TRUE(r.played[0].startsWith(songGuid(2)));
    // The ended deck is the free one after the hand-over and took the next song.
    EXPECT_EQ(r.left.GetRecord().MP3GUID, songGuid(3));
    r.right.StopSong();
}

INSTANTIATE_TEST_SUITE_P(FadePointNeverReached, MixAtSongEnd,
                         ::testing::Values(EndCase{3000, 2000}, EndCase{0, 6000}));

TEST(DeckMixerRender, BreakFadeLastsFromBreakFadeToBreakEndWithoutPausingTheSongOnAir) {
    MixerRig r;
    const auto song = MixerRig::song(440, 1, 0, 2000, 2);
    TRecordStruct& outgoing = *song;
    outgoing.BreakFade = 3000;
    outgoing.BreakEnd = 4000;
    ASSERT_TRUE(r.loadOn(r.left, outgoing));
    ASSERT_TRUE(r.loadOn(r.right, *MixerRig::song(660, 2, 0, 5000, 1)));
    r.left.SetMixMode(1);
    r.left.Play();
    r.rig.renderMs(4500);

    // The hold at 2 s started the right deck; the break fade began at 3 s with the right
    // deck already playing, and took BreakEnd - BreakFade (speed 10: 100 ticks).
    ASSERT_EQ(r.started.size(), 1u);
    EXPECT_NEAR(double(r.started[0]), double(msFrames(2000)), 480.0);
    ASSERT_EQ(r.ended.size(), 1u);
    EXPECT_NEAR(double(r.ended[0]), double(msFrames(4000)), 480.0);
    EXPECT_EQ(r.left.GetFadeSpeed(), 10);
    EXPECT_NEAR(level(r, 0, 440, msFrames(2900), msFrames(2990)), 0.5, 0.002);
    // Half way, the fader at 1500: (500 / 999)^3 of the level.
    const int64_t half = r.ended[0] - 50 * kTick;
    EXPECT_NEAR(level(r, 0, 440, half + kRamp, half + kTick) / 0.5, std::pow(500.0 / 999.0, 3),
                kVolumeTolerance);
    EXPECT_LT(level(r, 0, 440, r.ended[0] + kRamp, r.ended[0] + kTick), 0.0005);
    // Never paused: the 660 Hz song sounds through the whole break.
    for (int64_t at = msFrames(2010); at + kTick < msFrames(4500); at += kTick)
        ASSERT_GT(level(r, 1, 660, at, at + kTick), 0.45) << "at frame " << at;
    EXPECT_TRUE(r.right.IsPlaying());
    EXPECT_EQ(r.played.size(), 1);
}

TEST(DeckMixerRender, AutoDjStartsTheIntroSoThatItEndsWithTheBreak) {
    MixerRig r;
    r.mixer.SetAutoDJ(true);
    const auto song = MixerRig::song(440, 1, 0, 5500, 1);
    TRecordStruct& playing = *song;
    playing.BPM = QStringLiteral("120");
    playing.BreakStart = 1000;
    playing.BreakFade = 3500;
    playing.BreakEnd = 4000;
    playing.SavedFade1 = 5500;
    ASSERT_TRUE(r.loadOn(r.left, playing));
    r.left.Play();

    const auto nextSong = MixerRig::song(660, 2, 0, 5000, 1);
    TRecordStruct& next = *nextSong;
    next.BPM = QStringLiteral("120");
    next.IntroStart = 500;
    next.IntroEnd = 1500; // two beats
    next.BreakEnd = 5000;
    int status = 0;
    ASSERT_TRUE(r.mixer.LoadRecord(next, QStringLiteral("SelectNewSong"), status));
    r.pan();
    // Break tempo 120 over 2500 ms; the break holds 6 beats to its end, the intro 2: the
    // intro starts 4 beats (2000 ms) into the break.
    ASSERT_EQ(r.right.matched, std::vector<double>{120.0});
    EXPECT_TRUE(r.right.matchedIntro);
    EXPECT_EQ(r.left.GetFade(), 3000);
    EXPECT_EQ(r.left.GetMixMode(), 1);
    EXPECT_EQ(r.right.GetCue(), 500);

    r.rig.renderMs(4600);
    ASSERT_EQ(r.started.size(), 1u);
    const int64_t introStart = r.started[0];
    EXPECT_NEAR(double(introStart), double(msFrames(3000)), 480.0);
    // The intro's first moment is heard at the mix point, its last at the break's end,
    // where the outgoing song is gone.
    EXPECT_LT(level(r, 1, 660, introStart - kTick, introStart), 0.001);
    EXPECT_GT(level(r, 1, 660, introStart + kRamp, introStart + kTick), 0.45);
    const int64_t introEnd = introStart + msFrames(1000);
    ASSERT_EQ(r.ended.size(), 1u);
    EXPECT_NEAR(double(r.ended[0]), double(introEnd), 480.0);
    EXPECT_NEAR(double(r.ended[0]), double(msFrames(4000)), 960.0);
    EXPECT_GT(level(r, 0, 440, msFrames(3400), msFrames(3490)), 0.45);
    EXPECT_LT(level(r, 0, 440, r.ended[0] + kRamp, r.ended[0] + kTick), 0.0005);
    EXPECT_TRUE(r.right.IsPlaying());
}

TEST(DeckMixerRender, SilenceGuardResumesAboutSixSecondsAfterBothDecksStop) {
    TMixerSettings settings;
    settings.NoInterrupt = true;
    MixerRig r(settings);
    r.upcoming.push_back(MixerRig::song(660, 5, 0, 5000, 1));
    int64_t playingAt = -1;
    r.mixer.Host().ConsoleLights = [&](IPlayer* deck) {
        if (playingAt < 0 && TDeckMixer::IsPlaying(deck))
            playingAt = r.rig.clock.nowFrames();
    };
    r.rig.renderMs(3100);
    // The first tick loaded a song; nothing plays yet.
    EXPECT_EQ(r.left.GetRecord().MP3GUID, songGuid(5));
    EXPECT_FALSE(r.left.IsPlaying());
    r.rig.renderMs(3000);
    EXPECT_TRUE(r.left.IsPlaying());
    EXPECT_EQ(playingAt, msFrames(6000));
    EXPECT_EQ(r.played, QStringList{songGuid(5) + "+"});
}

} // namespace
