// The deck's controls in numbers, apart from any song: the pitch offsets and texts, the tempo
// match's first step, the brake's steps on the audio clock, the equaliser's kills and console
// values, the loop's end and text, and the tap counter on a scripted run of taps.
#include "AudioClock.h"
#include "uDeckBrake.h"
#include "uDeckEq.h"
#include "uDeckLoop.h"
#include "uDeckPitch.h"
#include "uTapCounter.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <vector>

TEST(DeckControls, PitchTextsUseAPointWhateverTheLocale) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
    struct Case {
        int slider;
        double bpm;
        const char* pitch;
        const char* tempo;
    };
    const Case cases[] = {
        {-800, 125, "8.00%", "135.00"},
        {150, 120, "-1.50%", "118.20"},
        {0, 125, "0.00%", "125.00"},
        {800, 125, "-8.00%", "115.00"},
        {-2000, 125, "8.00%", "135.00"}, // beyond the slider's end
        {0, 0, "0.00%", ""},             // no tempo, no text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slider);
        DeckPitch p;
        p.SetSlider(c.slider);
        EXPECT_EQ(p.PitchText(), c.pitch);
        EXPECT_EQ(DeckPitch::TempoText(c.bpm, p.Fraction()), c.tempo);
    }
    QLocale::setDefault(saved);
    // Stored tempo texts with either separator.
    EXPECT_DOUBLE_EQ(ParseBpm(QStringLiteral("128,5")), 128.5);
    EXPECT_DOUBLE_EQ(ParseBpm(QStringLiteral(" 098.50")), 98.5);
    EXPECT_DOUBLE_EQ(ParseBpm(QStringLiteral("")), 0.0);
    EXPECT_DOUBLE_EQ(ParseBpm(QStringLiteral("abc")), 0.0);
    EXPECT_DOUBLE_EQ(ParseBpm(QStringLiteral("-5")), 0.0);
}

TEST(DeckControls, PitchOffsetsAddUp) {
    DeckPitch p;
    p.Step(true, false); // "+" left: 0.01 % faster
    EXPECT_EQ(p.Slider(), -1);
    p.Step(false, true); // "-" right: 0.1 % slower
    EXPECT_EQ(p.Slider(), 9);
    p.SetSlider(0);
    p.Bend(true, false);
    EXPECT_EQ(p.BendOffset(), -50);
    p.Bend(false, true);
    EXPECT_EQ(p.BendOffset(), 200);
    EXPECT_EQ(p.PitchText(), "-2.00%");
    p.ReleaseBend();
    p.SetBendKnob(150);
    EXPECT_EQ(p.BendOffset(), -150);
    p.SetBendKnob(999);
    EXPECT_EQ(p.BendOffset(), -200);
    p.Reset();
    p.SetConsoleFader(100); // 128 - 100 = 28
    p.SetSecondOffset(2);
    EXPECT_DOUBLE_EQ(p.Fraction(), -0.003);
    // The jog: 2000 / (ms since the last movement / units), kept when no time passed; the
    // engine hears it, the texts do not.
    p.Jog(1, 1000); // the first movement has nothing to measure against
    EXPECT_EQ(p.JogOffset(), 0);
    p.Jog(2, 1020);
    EXPECT_EQ(p.JogOffset(), 200);
    p.Jog(5, 1020);
    EXPECT_EQ(p.JogOffset(), 200);
    p.Jog(-1, 1060);
    EXPECT_EQ(p.JogOffset(), -50);
    EXPECT_DOUBLE_EQ(p.EnginePercent(), -(28 + 2 - 50) / 100.0);
    EXPECT_EQ(p.PitchText(), "-0.30%");
    // The glide back from +8 % takes 64 s.
    p.SetConsoleFader(128);
    p.SetSecondOffset(0);
    p.SetSlider(-800);
    EXPECT_EQ(p.GlideMs(), 64000);
    p.SetSlider(123);
    EXPECT_EQ(p.GlideMs(), 9840);
}

TEST(DeckControls, MatchFindsTheSliderWithinItsLimit) {
    struct Case {
        const char* label;
        double p, q, limit;
        bool ok;
        int slider;
    };
    const Case cases[] = {
        {"128 to 125: 2.40 % slower", 128, 125, 16, true, 240},
        {"125 to 128: faster", 125, 128, 16, true, -240},
        {"equal", 120, 120, 4, true, 0},
        {"beyond the mixer's 4 %", 128, 120, 4, false, 0},
        {"within the menu's 16 %", 128, 120, 16, true, 667},
        {"no tempo", 0, 120, 16, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int slider = 0;
        EXPECT_EQ(MatchSlider(c.p, c.q, c.limit, &slider), c.ok);
        EXPECT_EQ(slider, c.slider);
    }
    // The intro's fitted tempo: 8 beats of 120 BPM in an intro of 4100 ms.
    EXPECT_NEAR(IntroFittedBpm(120.0, 1000, 5100), 60000.0 / 4100 * 8, 1e-9);
    EXPECT_DOUBLE_EQ(IntroFittedBpm(120.0, -1, -1), 120.0);
    EXPECT_DOUBLE_EQ(IntroFittedBpm(120.0, 5000, 1000), 120.0);
}

TEST(DeckControls, BrakeStepsOnTheAudioClock) {
    struct Case {
        const char* label;
        int mode;
        int base;
        int ticks;     // until the pause
        double stepHz; // the rate's fall per tick
    };
    const Case cases[] = {
        {"short from 44.1 kHz", DeckBrake::Short, 44100, 100, 441.0},
        {"long from 44.1 kHz", DeckBrake::Long, 44100, 400, 110.25},
        {"short from 48 kHz", DeckBrake::Short, 48000, 100, 480.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        AudioClock clock(AudioClock::Mode::Simulated, 48000);
        DeckBrake brake(clock);
        std::vector<int> rates;
        int64_t stoppedAt = -1;
        brake.OnRate = [&](int hz) { rates.push_back(hz); };
        brake.OnStopped = [&] { stoppedAt = clock.nowMs(); };
        brake.SetMode(c.mode);
        brake.Start(c.base, c.base);
        clock.advanceByMs(10000);
        EXPECT_FALSE(brake.Running());
        EXPECT_EQ(brake.Ticks(), c.ticks);
        EXPECT_EQ(stoppedAt, c.ticks * 10);
        ASSERT_EQ(int(rates.size()), c.ticks - 1);
        for (size_t i = 0; i < rates.size(); ++i)
            ASSERT_EQ(rates[i], int(c.base - c.stepHz * double(i + 1))) << "tick " << i + 1;
        EXPECT_GE(rates.back(), int(c.stepHz));
    }
    // The shape cycles and colours; unarmed it does not start; a bad setting is the default.
    AudioClock clock(AudioClock::Mode::Simulated, 48000);
    DeckBrake brake(clock);
    std::vector<BrakeLight> lights;
    for (int i = 0; i < 4; ++i) {
        lights.push_back(brake.Light());
        brake.Cycle();
    }
    EXPECT_EQ(lights, std::vector<BrakeLight>({BrakeLight::Green, BrakeLight::Red,
                                               BrakeLight::Yellow, BrakeLight::Green}));
    brake.SetMode(DeckBrake::None);
    brake.Start(44100, 44100);
    EXPECT_FALSE(brake.Running());
    brake.SetLengths(0, -4);
    brake.SetMode(DeckBrake::Long);
    brake.Start(44100, 44100);
    clock.advanceByMs(5000);
    EXPECT_EQ(brake.Ticks(), 400);
}

TEST(DeckControls, EqualiserKillsAndConsoleValues) {
    DeckEq eq;
    EXPECT_TRUE(eq.SetKnob(0, 60));
    EXPECT_FALSE(eq.SetKnob(3, 60));
    eq.ToggleKill(0);
    EXPECT_TRUE(eq.Killed(0));
    EXPECT_FLOAT_EQ(eq.GainDb(0), -15.0f);
    eq.ToggleKill(0);
    EXPECT_FALSE(eq.Killed(0));
    EXPECT_EQ(eq.Knob(0), 60);
    eq.SetKnob(2, 400);
    EXPECT_EQ(eq.Knob(2), 150);
    eq.ToggleKill(1);
    eq.Reset();
    EXPECT_FALSE(eq.Killed(1));
    EXPECT_EQ(eq.Knob(1), 0);
    EXPECT_EQ(eq.Knob(2), 0);
    // Spring loaded: the knobs jump back when the mouse lets go.
    eq.SetKnob(1, -90);
    EXPECT_FALSE(eq.KnobReleased());
    EXPECT_EQ(eq.Knob(1), -90);
    eq.SetSpring(true);
    EXPECT_TRUE(eq.KnobReleased());
    EXPECT_EQ(eq.Knob(1), 0);
    // The console's band values, 255 held at the knob's end.
    const std::pair<int, int> console[] = {{0, -150},  {1, -149},  {120, 0},  {128, 10},
                                           {240, 150}, {244, 150}, {255, 150}};
    for (auto [value, knob] : console)
        EXPECT_EQ(DeckEq::ConsoleKnob(value), knob) << value;
}

TEST(DeckControls, LoopEndAndText) {
    EXPECT_EQ(LoopEndFor(3000, 8, 120.0), 7000);
    EXPECT_EQ(LoopEndFor(0, 16, 128.0), 7500);
    EXPECT_EQ(LoopEndFor(1000, 0.125, 125.0), 1060);
    EXPECT_EQ(LoopEndFor(3000, 8, 0.0), -1);
    EXPECT_EQ(LoopText(true, 8), "8.00 Beat Loop");
    EXPECT_EQ(LoopText(true, 0.5), "0.50 Beat Loop");
    EXPECT_EQ(LoopText(true, 0), "Looping");
    EXPECT_EQ(LoopText(false, 8), "");
}

TEST(DeckControls, TapCounterTexts) {
    TapCounter taps;
    taps.Start();
    QStringList texts{taps.Text()};
    // Taps every 500 ms, then one 1500 ms late.
    const int64_t times[] = {100, 600, 1100, 1600, 2100, 2600, 3100, 3600, 5100};
    for (int64_t t : times) {
        taps.Tap(t);
        texts << taps.Text();
    }
    EXPECT_EQ(texts, QStringList({"5", "4", "3", "2", "1", "0", "0", "120.00", "120.00", "80.00"}));
    EXPECT_TRUE(taps.HasTempo());
    taps.Start();
    EXPECT_EQ(taps.Text(), "5");
    EXPECT_FALSE(taps.HasTempo());
    EXPECT_FALSE(TapCounter::Prompt().isEmpty());
}
