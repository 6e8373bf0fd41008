// The deck's pitch, brake, loop, equaliser and tempo controls, measured on the rendered
// output: the pitch heard at +8 % with and without "Master tune", the brake's steps down to
// its pause, loops repeating sample for sample and letting go when told, the equaliser's
// bands and kills, the tempo match, the tap counter and the BPM commands.
#include "FakeBpmPrompts.h"
#include "PlayerDeckRig.h"
#include "WaitFor.h"
#include "uBassFrame.h"
#include "uCountBPM.h"

#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>

using namespace AudioFixtures;
using MixHarness::frequency;
using MixHarness::toneDb;

namespace {

// 20 s at 48 kHz whose every frame tells its own number: left the low 15 bits, right the
// rest, so any gap, repeat or jump shows in the output exactly.
constexpr int kIndexSongFrames = 20 * 48000;
QString indexSong() {
    return deckFixture("deck-index-20s", [] {
        PcmSignal s;
        s.sampleRate = 48000;
        s.channels = 2;
        s.samples.resize(size_t(kIndexSongFrames) * 2);
        for (int64_t f = 0; f < kIndexSongFrames; ++f) {
            s.samples[size_t(2 * f)] = int16_t(f % 32768 - 16384);
            s.samples[size_t(2 * f + 1)] = int16_t(f / 32768);
        }
        return s;
    });
}
int64_t sourceFrame(float left, float right) {
    return std::lround(right * 32768.0) * 32768 + std::lround(left * 32768.0) + 16384;
}

// The source frames heard, output frame by output frame.
std::vector<int64_t> heardFrames(const PlayerRig& rig, int64_t from, int64_t to) {
    const auto left = rig.channel(0, from, to);
    const auto right = rig.channel(1, from, to);
    std::vector<int64_t> frames(left.size());
    for (size_t i = 0; i < left.size(); ++i)
        frames[i] = sourceFrame(left[i], right[i]);
    return frames;
}

struct Jump {
    int64_t at; // output frame of the first frame after the jump
    int64_t from, to;
};
// Every place where the next frame heard is not the one after the last.
std::vector<Jump> jumps(const std::vector<int64_t>& frames, int64_t offset) {
    std::vector<Jump> found;
    for (size_t i = 1; i < frames.size(); ++i)
        if (frames[i] != frames[i - 1] + 1)
            found.push_back({offset + int64_t(i), frames[i - 1], frames[i]});
    return found;
}

bool loadWithBpm(CountingDeck& d, const QString& file, const QString& bpm, int cue, int fade,
                 int guid = 1, int introStart = -1, int introEnd = -1) {
    TRecordStruct record;
    fillRecord(record, file, cue, fade);
    record.MP3GUID = songGuid(guid);
    record.BPM = bpm;
    record.IntroStart = introStart;
    record.IntroEnd = introEnd;
    int status = 0;
    const bool ok = d.deck.LoadSong(record, status);
    d.events.clear();
    return ok;
}

// The index song playing from 1000 ms at 120 BPM, and 500 ms later "8/16" pressed: the
// loop's start.
int playIndexSongWithLoop(PlayerRig& rig, CountingDeck& d) {
    EXPECT_TRUE(loadWithBpm(d, indexSong(), QStringLiteral("120"), 1000, 19000));
    d.deck.Play();
    rig.renderMs(500);
    d.deck.LoopStartButton(false);
    return d.deck.GetLoopStart();
}

void countLoopsAndBpm(CountingDeck& d) {
    d.deck.OnLoopChanged = [&d](IPlayer*) { d.events << QStringLiteral("loop"); };
    d.deck.OnBPMChanged = [&d](IPlayer*) { d.events << QStringLiteral("bpm"); };
}

} // namespace

TEST(PlayerDeckControls, PitchSliderIsHeardAndShown) {
    PlayerRig rig;
    CountingDeck d(rig);
    ASSERT_TRUE(loadWithBpm(d, toneSong(), QStringLiteral("125"), 1500, 7000));
    d.deck.SetPitchSlider(-800);
    EXPECT_EQ(d.deck.PitchText(), "8.00%");
    EXPECT_EQ(d.deck.BpmText(), "135.00");
    const int64_t start = rig.sink->frames();
    d.deck.Play();
    rig.renderMs(800);
    EXPECT_NEAR(frequency(rig.channel(0, start + 9600, start + 38400), 48000), 475.2, 0.2);
    EXPECT_NEAR(d.deck.GetEngine()->GetPosition(), 1500 + 800 * 1.08, 15);

    // "0" with the left button: at once.
    d.deck.ResetPitch(false);
    EXPECT_EQ(d.deck.PitchText(), "0.00%");
    EXPECT_EQ(rig.engine->rate(d.deck.GetEngine()->MainChannel()), 48000);

    // A stored tempo with a comma, shown with a point whatever the locale.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    d.deck.SetBpm(QStringLiteral("128,5"));
    d.deck.SetPitchSlider(200);
    EXPECT_EQ(d.deck.BpmText(), "125.93");
    EXPECT_EQ(d.deck.PitchText(), "-2.00%");
    QLocale::setDefault(saved);
}

TEST(PlayerDeckControls, ZeroWithTheRightButtonGlidesBack) {
    PlayerRig rig;
    CountingDeck d(rig);
    ASSERT_TRUE(loadWithBpm(d, longSong(), QStringLiteral("120"), 0, 39000));
    d.deck.SetPitchSlider(-800); // 51840 Hz
    d.deck.Play();
    rig.renderMs(100);
    // 64 s back to 48000 Hz: the rate falls by 60 Hz a second, the 440 Hz tone by 0.55 Hz.
    d.deck.ResetPitch(true);
    EXPECT_EQ(d.deck.PitchSlider(), 0);
    EXPECT_EQ(d.deck.PitchText(), "0.00%");
    const int64_t start = rig.sink->frames();
    rig.renderMs(4100);
    auto heardAt = [&](int ms) {
        const int64_t at = start + int64_t(ms) * 48;
        return frequency(rig.channel(0, at - 4800, at + 4800), 48000);
    };
    EXPECT_NEAR(heardAt(100), 440.0 * (51840 - 60 * 0.1) / 48000, 0.1);
    EXPECT_NEAR(heardAt(4000), 440.0 * (51840 - 60 * 4.0) / 48000, 0.1);
    const StreamHandle main = d.deck.GetEngine()->MainChannel();
    // Not playing: at once, whatever the button.
    d.deck.Pause();
    d.deck.SetPitchSlider(-800);
    d.deck.ResetPitch(true);
    EXPECT_EQ(rig.engine->rate(main), 48000);
}

TEST(PlayerDeckControls, BendAndJogAreTemporary) {
    PlayerRig rig;
    CountingDeck d(rig);
    ASSERT_TRUE(loadWithBpm(d, longSong(), QStringLiteral("120"), 0, 39000));
    d.deck.Play();
    rig.renderMs(100);
    d.deck.BendDown(true, true); // 2 % faster while held
    EXPECT_DOUBLE_EQ(d.deck.GetEngine()->GetPitch(), 2.0);
    EXPECT_EQ(d.deck.PitchText(), "2.00%");
    d.deck.BendUp();
    EXPECT_DOUBLE_EQ(d.deck.GetEngine()->GetPitch(), 0.0);

    // The jog: 2 units 20 ms after the last movement is an offset of 200, slowing by 2 %;
    // 250 ms after the wheel stops it is gone again, on the audio clock.
    d.deck.Jog(1);
    rig.renderMs(20);
    d.deck.Jog(2);
    EXPECT_EQ(d.deck.JogOffset(), 200);
    EXPECT_DOUBLE_EQ(d.deck.GetEngine()->GetPitch(), -2.0);
    EXPECT_EQ(d.deck.PitchText(), "0.00%"); // the texts do not follow the wheel
    rig.renderMs(240);
    EXPECT_EQ(d.deck.JogOffset(), 200);
    rig.renderMs(20);
    EXPECT_EQ(d.deck.JogOffset(), 0);
    EXPECT_DOUBLE_EQ(d.deck.GetEngine()->GetPitch(), 0.0);

    // Stopped, the wheel moves the cue, which the deck goes to.
    d.deck.StopSong();
    d.deck.SetCue(5000);
    d.events.clear();
    d.deck.Jog(-40);
    EXPECT_EQ(d.deck.GetCue(), 4960);
    EXPECT_EQ(d.deck.GetEngine()->GetPosition(), 4960);
    EXPECT_EQ(d.count("cuechanged"), 1);
}

TEST(PlayerDeckControls, MasterTuneKeepsTheKeyAndChangesTheTempo) {
    PlayerRig rig;
    CountingDeck d(rig);
    // Switched on while a song plays that was opened without it: that song has no tempo
    // changer, so it keeps its pitch by its rate until the next load instead of falling
    // back to normal speed.
    ASSERT_TRUE(loadWithBpm(d, toneSong(), QStringLiteral("125"), 1500, 7000, 3));
    d.deck.SetPitchSlider(-800);
    d.deck.Play();
    d.deck.SetMasterTune(true);
    int64_t start = rig.sink->frames();
    rig.renderMs(600);
    EXPECT_NEAR(frequency(rig.channel(0, start + 4800, start + 28800), 48000), 475.2, 0.2);
    d.deck.StopSong();

    EXPECT_FALSE(d.deck.LoopButtonsEnabled());
    ASSERT_TRUE(loadWithBpm(d, toneSong(), QStringLiteral("125"), 1500, 7000));
    d.deck.SetPitchSlider(-800);
    start = rig.sink->frames();
    d.deck.Play();
    rig.renderMs(1000);
    EXPECT_NEAR(frequency(rig.channel(0, start + 9600, start + 43200), 48000), 440.0, 1.0);
    EXPECT_NEAR(d.deck.GetEngine()->GetPosition(), 1500 + 1000 * 1.08, 30);
    d.deck.StopSong();

    // The beats of a 120 BPM click track come 1.08 times as often.
    const QString clicks =
        deckFixture("deck-clicks-120", [] { return clickTrack(12.0, 120.0, 0.8, 48000); });
    ASSERT_TRUE(loadWithBpm(d, clicks, QStringLiteral("120"), 0, 11000, 2));
    d.deck.SetPitchSlider(-800);
    start = rig.sink->frames();
    d.deck.Play();
    rig.renderMs(9000);
    const auto found = MixHarness::onsets(rig.channel(0, start, start + 9000 * 48), 0.3f, 4800);
    ASSERT_GE(found.size(), 15u);
    const double beatMs = double(found.back() - found.front()) / double(found.size() - 1) / 48.0;
    EXPECT_NEAR(beatMs, 500.0 / 1.08, 1.5);
    d.deck.SetMasterTune(false);
    EXPECT_TRUE(d.deck.LoopButtonsEnabled());
}

TEST(PlayerDeckControls, BrakeSlowsDownToThePause) {
    const QString song =
        deckFixture("deck-brake-1k-44k", [] { return tone(12.0, 1000.0, 0.5, 44100); });
    struct Case {
        const char* label;
        int clicks; // on the brake button
        BrakeLight light;
        int ticks;
        int pauseMs;
    };
    const Case cases[] = {
        {"short", 1, BrakeLight::Red, 100, 1000},
        {"long", 2, BrakeLight::Yellow, 400, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PlayerRig rig;
        CountingDeck d(rig);
        ASSERT_TRUE(loadWithBpm(d, song, QStringLiteral("120"), 500, 11000));
        for (int i = 0; i < c.clicks; ++i)
            d.deck.CycleBrake();
        EXPECT_EQ(d.deck.BrakeColour(), c.light);
        d.deck.Play();
        rig.renderMs(200);
        d.events.clear();
        const int64_t start = rig.sink->frames();
        d.deck.Pause();
        EXPECT_TRUE(d.deck.GetBraking());
        EXPECT_TRUE(d.deck.IsPlaying());
        ASSERT_TRUE(rig.renderUntil([&] { return d.count("pause") == 1; }, 6000));
        EXPECT_EQ(d.deck.Brake().Ticks(), c.ticks);
        EXPECT_NEAR(double(rig.sink->frames() - start) / 48.0, c.pauseMs, 10);
        EXPECT_FALSE(d.deck.IsPlaying());
        EXPECT_TRUE(d.deck.UserPaused());
        // The pitch is back for the next play.
        EXPECT_EQ(rig.engine->rate(d.deck.GetEngine()->MainChannel()), 44100);

        // Heard: each 10 ms tick the 1 kHz tone drops by 1000 × step / 44100 Hz, the rate
        // by 44100 / "ShortBreak" (or "LongBreak") Hz.
        const double stepHz = c.clicks == 1 ? 441.0 : 110.25;
        const int ticks = c.clicks == 1 ? 50 : 200;
        double previous = 0;
        for (int k = 1; k <= ticks; ++k) {
            const int64_t from = start + 480 * k + 60;
            const double f = frequency(rig.channel(0, from, from + 360), 48000);
            EXPECT_NEAR(f, 1000.0 * (44100 - stepHz * k) / 44100, 0.5) << "tick " << k;
            if (k > 1) {
                EXPECT_NEAR((previous - f) * 44.1, stepHz, stepHz * 0.1) << "tick " << k;
            }
            previous = f;
        }
        // Then silence.
        rig.renderMs(100);
        const int64_t end = rig.sink->frames();
        EXPECT_LT(MixHarness::rmsDb(rig.channel(0, end - 2400, end)), -90.0);
    }
}

TEST(PlayerDeckControls, PlayStopsTheBrakeAndCueWorksWithoutIt) {
    PlayerRig rig;
    CountingDeck d(rig);
    ASSERT_TRUE(loadWithBpm(d, longSong(), QStringLiteral("120"), 1000, 39000));
    const StreamHandle main = d.deck.GetEngine()->MainChannel();
    d.deck.CycleBrake();
    d.deck.Play();
    rig.renderMs(200);
    d.deck.PlayPause(); // the brake starts
    rig.renderMs(300);
    EXPECT_LT(rig.engine->rate(main), 48000);
    d.deck.PlayPause(); // Play stops it
    EXPECT_FALSE(d.deck.GetBraking());
    EXPECT_EQ(rig.engine->rate(main), 48000);
    rig.renderMs(2000);
    EXPECT_TRUE(d.deck.IsPlaying());
    EXPECT_EQ(d.count("pause"), 0);

    // Disarming stops a running brake as well.
    d.deck.Pause();
    rig.renderMs(100);
    d.deck.SetBrakeMode(DeckBrake::None);
    EXPECT_FALSE(d.deck.GetBraking());
    EXPECT_EQ(rig.engine->rate(main), 48000);
    EXPECT_TRUE(d.deck.IsPlaying());

    // The Cue press goes back to the cue at once, the brake armed again after it.
    d.deck.SetBrakeMode(DeckBrake::Long);
    d.deck.CueButtonDown(false);
    EXPECT_FALSE(d.deck.GetBraking());
    EXPECT_FALSE(d.deck.IsPlaying());
    EXPECT_EQ(d.deck.GetEngine()->GetPosition(), 1000);
    d.deck.CueButtonUp(false);
    EXPECT_EQ(d.deck.GetBrakeMode(), DeckBrake::Long);

    // "ResetBreak": disarmed at the load.
    ASSERT_TRUE(loadWithBpm(d, longSong(), QStringLiteral("120"), 1000, 39000, 2));
    EXPECT_EQ(d.deck.GetBrakeMode(), DeckBrake::None);
    EXPECT_EQ(d.deck.BrakeColour(), BrakeLight::Green);
}

TEST(PlayerDeckControls, BeatLoopRepeatsSampleExactlyUntilExit) {
    PlayerRig rig;
    CountingDeck d(rig);
    countLoopsAndBpm(d);
    const int start = playIndexSongWithLoop(rig, d); // 8 beats at 120 BPM
    EXPECT_NEAR(start, 1500, 10);
    EXPECT_EQ(d.deck.GetLoopEnd(), start + 4000);
    EXPECT_TRUE(d.deck.GetLooping());
    EXPECT_EQ(d.deck.GetLoopName(), "8.00 Beat Loop");
    EXPECT_EQ(d.count("loop"), 1);

    const int64_t from = rig.sink->frames();
    rig.renderMs(9000);
    const auto heard = jumps(heardFrames(rig, from, rig.sink->frames()), from);
    ASSERT_EQ(heard.size(), 2u);
    for (const Jump& j : heard) {
        // The frame before the loop's end, then its start: no gap, nothing repeated.
        EXPECT_EQ(j.from, int64_t(start + 4000) * 48 - 1);
        EXPECT_EQ(j.to, int64_t(start) * 48);
    }
    EXPECT_EQ(heard[1].at - heard[0].at, 4000 * 48);
    EXPECT_EQ(d.deck.LoopPasses(), 2);

    // "<<": 4 beats; the position lies before the new end, so the loop is shorter at once.
    const int64_t position = d.deck.GetEngine()->GetPosition();
    ASSERT_LT(position, start + 2000 - 300);
    d.deck.LoopHalf();
    EXPECT_EQ(d.deck.GetLoopEnd(), start + 2000);
    EXPECT_EQ(d.deck.GetLoopName(), "4.00 Beat Loop");
    int64_t mark = rig.sink->frames();
    rig.renderMs(4500);
    auto shorter = jumps(heardFrames(rig, mark, rig.sink->frames()), mark);
    ASSERT_EQ(shorter.size(), 2u);
    EXPECT_EQ(shorter[0].from, int64_t(start + 2000) * 48 - 1);
    EXPECT_EQ(shorter[1].at - shorter[0].at, 2000 * 48);

    // "E": the loop lets go at its next pass; the song plays on past the end.
    d.deck.ExitLoop();
    EXPECT_FALSE(d.deck.GetLooping());
    EXPECT_EQ(d.deck.GetLoopName(), "");
    mark = rig.sink->frames();
    rig.renderMs(4000);
    EXPECT_TRUE(jumps(heardFrames(rig, mark, rig.sink->frames()), mark).empty());
    EXPECT_GT(d.deck.GetEngine()->GetPosition(), start + 2000);
}

// The loop's jump is reported after it happened; an "E" pressed before that report arrives
// must still end the loop, and the late report must not bring it back.
TEST(PlayerDeckControls, ExitBetweenTheJumpAndItsReportEndsTheLoop) {
    PlayerRig rig;
    CountingDeck d(rig);
    const int start = playIndexSongWithLoop(rig, d);
    // Across the loop's end with nothing delivered: the jump is made, its report waits.
    const int64_t from = rig.sink->frames();
    rig.renderSilentlyMs(4200);
    ASSERT_EQ(jumps(heardFrames(rig, from, rig.sink->frames()), from).size(), 1u);
    d.deck.ExitLoop();
    rig.renderMs(6000);
    const auto after = jumps(heardFrames(rig, from, rig.sink->frames()), from);
    EXPECT_EQ(after.size(), 1u);
    EXPECT_FALSE(d.deck.GetLooping());
    EXPECT_EQ(d.deck.LoopPasses(), 0);
    EXPECT_GT(d.deck.GetEngine()->GetPosition(), start + 4000);
}

// Under "Master tune" a loop is not placed again after it jumps: it goes round once more.
TEST(PlayerDeckControls, WithMasterTuneALoopJumpsBackOnceMore) {
    PlayerRig rig;
    CountingDeck d(rig);
    const int start = playIndexSongWithLoop(rig, d);
    d.deck.SetMasterTune(true);
    const int64_t from = rig.sink->frames();
    rig.renderMs(9000);
    const auto heard = jumps(heardFrames(rig, from, rig.sink->frames()), from);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].from, int64_t(start + 4000) * 48 - 1);
    EXPECT_EQ(heard[0].to, int64_t(start) * 48);
    EXPECT_EQ(d.deck.LoopPasses(), 1);
}

TEST(PlayerDeckControls, LoopWithoutABpmKeepsItsEnd) {
    PlayerRig rig;
    CountingDeck d(rig);
    ASSERT_TRUE(loadWithBpm(d, indexSong(), QString(), 1000, 19000));
    d.deck.Play();
    rig.renderMs(500);
    d.deck.LoopStartButton(true);
    EXPECT_EQ(d.deck.GetLoopEnd(), -1);
    EXPECT_FALSE(d.deck.GetLooping());
    EXPECT_EQ(d.deck.GetLoopBeats(), 16.0);
    const int64_t from = rig.sink->frames();
    rig.renderMs(5000);
    EXPECT_TRUE(jumps(heardFrames(rig, from, rig.sink->frames()), from).empty());

    // An end set before stays as it was; the loop then runs to it, shown as "Looping"
    // when it has no beats.
    d.deck.ExitLoop();
    d.deck.SetLoopEnd(9000);
    d.deck.SetLoopStart(7000);
    d.deck.SetLooping(true);
    EXPECT_EQ(d.deck.GetLoopName(), "16.00 Beat Loop");
    d.deck.LoopDouble();
    EXPECT_EQ(d.deck.GetLoopEnd(), 9000);
    EXPECT_EQ(d.deck.GetLoopBeats(), 32.0);
    d.deck.GetEngine()->SetPosition(8500);
    const int64_t mark = rig.sink->frames();
    rig.renderMs(1000);
    const auto heard = jumps(heardFrames(rig, mark, rig.sink->frames()), mark);
    ASSERT_GE(heard.size(), 1u);
    EXPECT_EQ(heard.back().from, 9000 * 48 - 1);
    EXPECT_EQ(heard.back().to, 7000 * 48);
}

TEST(PlayerDeckControls, EqualiserBandsAndKillsOnTheOutput) {
    struct Case {
        double hz;
        int band;
    };
    const Case cases[] = {{125.0, 0}, {1000.0, 1}, {8000.0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        const QString song = deckFixture(QStringLiteral("deck-eq-%1").arg(int(c.hz)),
                                         [&] { return tone(6.0, c.hz, 0.1, 48000); });
        PlayerRig rig;
        CountingDeck d(rig);
        ASSERT_TRUE(loadWithBpm(d, song, QStringLiteral("120"), 0, 5900));
        d.deck.Play();
        // The level of the tone over the 300 ms after a change has settled.
        auto levelAfter = [&] {
            rig.renderMs(100);
            const int64_t from = rig.sink->frames();
            rig.renderMs(300);
            return toneDb(rig.channel(0, from, rig.sink->frames()), 48000, c.hz);
        };
        const double flat = levelAfter();
        d.deck.SetEqGain(c.band, 150);
        EXPECT_NEAR(levelAfter() - flat, 15.0, 0.5);
        d.deck.SetEqGain(c.band, -150);
        EXPECT_NEAR(levelAfter() - flat, -15.0, 0.5);
        d.deck.SetEqGain(c.band, 60);
        EXPECT_NEAR(levelAfter() - flat, 6.0, 0.5);
        d.deck.ToggleKill(c.band);
        EXPECT_TRUE(d.deck.EqKilled(c.band));
        EXPECT_NEAR(levelAfter() - flat, -15.0, 0.5);
        d.deck.ToggleKill(c.band);
        EXPECT_EQ(d.deck.EqGain(c.band), 60);
        EXPECT_NEAR(levelAfter() - flat, 6.0, 0.5);
        // The console's band value 255 stops at the knob's end.
        d.deck.SetConsoleEq(c.band, 255);
        EXPECT_EQ(d.deck.EqGain(c.band), 150);
        EXPECT_NEAR(levelAfter() - flat, 15.0, 0.5);
        // "R": flat, kills off.
        d.deck.ToggleKill(c.band);
        d.deck.ResetEq();
        EXPECT_FALSE(d.deck.EqKilled(c.band));
        EXPECT_NEAR(levelAfter() - flat, 0.0, 0.2);
    }
}

TEST(PlayerDeckControls, MatchSetsTheSliderAndFineTunes) {
    PlayerRig rig;
    CountingDeck left(rig, {}, 0);
    CountingDeck right(rig, {}, 1);
    ASSERT_TRUE(loadWithBpm(left, toneSong(), QStringLiteral("128"), 1500, 7000, 1));
    ASSERT_TRUE(loadWithBpm(right, toneSong(), QStringLiteral("125"), 1500, 7000, 2));
    left.deck.SetOtherDeck(&right.deck);
    left.deck.SetPitchSlider(-300);
    left.deck.BendDown(true, false);
    // From the menu: 2.40 % slower, then single steps until both read 125.00.
    EXPECT_TRUE(left.deck.Match());
    EXPECT_EQ(left.deck.BendOffset(), 0);
    EXPECT_EQ(left.deck.PitchSlider(), 234);
    EXPECT_EQ(left.deck.BpmText(), right.deck.BpmText());
    EXPECT_EQ(std::lround(128 * (1 + left.deck.GetPitchFraction()) * 100), 12500);
    const int64_t start = rig.sink->frames();
    left.deck.Play();
    rig.renderMs(800);
    EXPECT_NEAR(frequency(rig.channel(0, start + 9600, start + 38400), 48000),
                440.0 * 46876 / 48000, 0.2);
    left.deck.StopSong();

    // The other deck's pitch counts: 125 at +2 % is 127.50.
    right.deck.SetPitchSlider(-200);
    EXPECT_TRUE(left.deck.Match());
    EXPECT_EQ(left.deck.PitchSlider(), 39);
    EXPECT_EQ(left.deck.BpmText(), "127.50");
    EXPECT_EQ(left.deck.BpmText(), right.deck.BpmText());

    // From the mixer: a given tempo, at most 4 % away.
    right.deck.SetPitchSlider(0);
    EXPECT_FALSE(left.deck.Match(140.0));
    EXPECT_EQ(left.deck.PitchSlider(), 0);
    EXPECT_TRUE(left.deck.Match(126.0));
    EXPECT_EQ(left.deck.PitchSlider(), 156);
    EXPECT_EQ(left.deck.BpmText(), "126.00");
    // 124: the single steps of 1.28 hundredths pass it; the tuning stops rather than turn.
    EXPECT_TRUE(left.deck.Match(124.0));
    EXPECT_EQ(left.deck.PitchSlider(), 312);
    EXPECT_EQ(left.deck.BpmText(), "124.01");
    // No tempo on this deck: nothing to match.
    ASSERT_TRUE(loadWithBpm(left, toneSong(), QString(), 1500, 7000, 3));
    EXPECT_FALSE(left.deck.Match());
}

TEST(PlayerDeckControls, MatchWithTheIntroUsesItsFittedTempo) {
    PlayerRig rig;
    CountingDeck d(rig);
    // 8 beats of 120 BPM in an intro of 4100 ms: 117.07 BPM.
    ASSERT_TRUE(loadWithBpm(d, toneSong(), QStringLiteral("120"), 1500, 7000, 1, 1000, 5100));
    EXPECT_TRUE(d.deck.Match(115.0, true));
    const double fitted = 60000.0 / 4100 * 8;
    EXPECT_EQ(std::lround(fitted * (1 + d.deck.GetPitchFraction()) * 100), 11500);
    EXPECT_TRUE(d.deck.Match(118.0, false));
    EXPECT_EQ(d.deck.BpmText(), "118.00");
}

TEST(PlayerDeckControls, TapCounterAndBpmCommands) {
    PlayerRig rig;
    CountingDeck d(rig);
    countLoopsAndBpm(d);
    ASSERT_TRUE(loadWithBpm(d, longSong(), QStringLiteral("120"), 0, 39000));
    d.deck.SetPitchSlider(-800);
    // Enter before a tempo was counted copies nothing.
    d.deck.StartTapCount();
    EXPECT_EQ(d.deck.Taps().Text(), "5");
    d.deck.TapBeat();
    d.deck.TapEnter();
    EXPECT_FALSE(d.deck.Taps().Active());
    EXPECT_EQ(d.deck.GetRecord().BPM, "120");
    EXPECT_EQ(d.count("bpm"), 0);

    // Taps every 480 ms on the audio clock: 125 BPM from the seventh on.
    d.deck.StartTapCount();
    QStringList texts;
    for (int i = 0; i < 8; ++i) {
        d.deck.TapBeat();
        texts << d.deck.Taps().Text();
        rig.renderMs(480);
    }
    EXPECT_EQ(texts, QStringList({"4", "3", "2", "1", "0", "0", "125.00", "125.00"}));
    d.deck.TapEnter();
    EXPECT_EQ(d.deck.GetRecord().BPM, "125.00");
    EXPECT_EQ(d.count("bpm"), 1);
    EXPECT_EQ(d.deck.BpmText(), "135.00");
    // Escape: nothing copied.
    d.deck.StartTapCount();
    d.deck.TapCancel();
    EXPECT_FALSE(d.deck.Taps().Active());

    // "/ 2" and "* 2": a five-character result gets a leading 0.
    d.deck.HalveBpm();
    EXPECT_EQ(d.deck.GetRecord().BPM, "062.50");
    EXPECT_EQ(d.deck.BpmText(), "67.50");
    d.deck.DoubleBpm();
    d.deck.DoubleBpm();
    EXPECT_EQ(d.deck.GetRecord().BPM, "250.00");
    d.deck.SetBpm(QStringLiteral("98,5"));
    d.deck.DoubleBpm();
    EXPECT_EQ(d.deck.GetRecord().BPM, "197.00");
    EXPECT_EQ(d.count("bpm"), 6);
}

TEST(PlayerDeckControls, AutomaticBpmCountStoresItsResultForTheSongItCounted) {
    PlayerRig rig;
    CountingDeck d(rig);
    countLoopsAndBpm(d);
    FakeBpmPrompts prompts;
    TBPMCounter counter(&prompts);
    counter.SetAutoBpmReader([] { return QStringLiteral("126,5"); });
    d.deck.SetBpmCounter(&counter);
    ASSERT_TRUE(loadWithBpm(d, longSong(), QStringLiteral("120"), 0, 39000));
    prompts.choices = {BpmChoice::AutoBpm};
    d.deck.AutomaticBpmCount();
    ASSERT_TRUE(WaitFor([&] { return !d.deck.BpmCounting(); }));
    EXPECT_EQ(d.deck.GetRecord().BPM, "126.50");
    EXPECT_EQ(d.deck.BpmText(), "126.50");
    EXPECT_EQ(d.count("bpm"), 1);

    // A count that finds nothing leaves the tempo as it was.
    counter.SetAutoBpmReader([] { return QString(); });
    prompts.choices = {BpmChoice::AutoBpm};
    d.deck.AutomaticBpmCount();
    ASSERT_TRUE(WaitFor([&] { return !d.deck.BpmCounting(); }));
    EXPECT_EQ(d.deck.GetRecord().BPM, "126.50");
    EXPECT_EQ(d.count("bpm"), 1);

    // The answer comes after another song was loaded: it belongs to the song before.
    counter.SetAutoBpmReader([] { return QStringLiteral("126,5"); });
    d.deck.AutomaticBpmCount();
    EXPECT_TRUE(d.deck.BpmCounting());
    ASSERT_TRUE(prompts.pendingChoice);
    ASSERT_TRUE(loadWithBpm(d, longSong(), QStringLiteral("99"), 0, 39000, 2));
    prompts.pendingChoice(BpmChoice::AutoBpm);
    ASSERT_TRUE(WaitFor([&] { return !d.deck.BpmCounting(); }));
    EXPECT_EQ(d.deck.GetRecord().BPM, "99");
    EXPECT_EQ(d.count("bpm"), 0);
}
