// The rate of a stream: clean resampling, nothing folding back when a song is
// sped up, and linear slides that land on the right frame.
#include "MixHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace MixHarness;

namespace {

// What is left of `s` after removing the best-fitting sinusoid of `hz`, in dB
// against that sinusoid.
double residualDb(const std::vector<float>& s, int rate, double hz) {
    const double w = 2.0 * M_PI * hz / rate;
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double si = std::sin(w * double(i)), co = std::cos(w * double(i));
        ss += si * si;
        sc += si * co;
        cc += co * co;
        ys += s[i] * si;
        yc += s[i] * co;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    double residual = 0, tone = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double fit = a * std::sin(w * double(i)) + b * std::cos(w * double(i));
        residual += (s[i] - fit) * (s[i] - fit);
        tone += fit * fit;
    }
    return 10.0 * std::log10(residual / tone);
}

std::vector<float> renderLeft(std::unique_ptr<AudioSource> source, int rateHz, double seconds,
                              double skipSeconds = 0.1) {
    OfflineRig rig;
    const StreamHandle s = rig.engine->createFromSource(std::move(source));
    if (rateHz > 0)
        rig.engine->setRate(s, rateHz);
    rig.engine->play(s);
    rig.render(int64_t(seconds * 48000));
    return channel(rig.sink->output(), 2, 0, int64_t(skipSeconds * 48000));
}

} // namespace

TEST(MixResampler, TonesComeOutCleanAtAnyRate) {
    struct Case {
        const char* name;
        int sourceRate;
        double hz;
        int rate; // 0: the song's own
        double outHz;
    };
    const Case cases[] = {
        {"44.1 kHz song, 440 Hz", 44100, 440.0, 0, 440.0},
        {"44.1 kHz song, 10 kHz", 44100, 10000.0, 0, 10000.0},
        {"pitched +8 %", 44100, 440.0, 47628, 440.0 * 47628 / 44100},
        {"96 kHz song", 96000, 1000.0, 0, 1000.0},
        {"pitched -50 %", 44100, 3000.0, 22050, 1500.0},
    };
    // The 8-lane filter where the processor has it, and the 4-lane one.
    for (bool wide : {true, false}) {
        if (!Resampler::useWideFilter(wide))
            continue;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (wide ? ", wide" : ", narrow"));
            const std::vector<float> out =
                renderLeft(sine(c.sourceRate, 3.0, c.hz, 0.5), c.rate, 1.0);
            EXPECT_NEAR(frequency(out, 48000), c.outHz, 0.05);
            // A cubic interpolator leaves about -40 dB at 10 kHz; this one about -85.
            EXPECT_LT(residualDb(out, 48000, c.outHz), -80.0);
            EXPECT_NEAR(toneDb(out, 48000, c.outHz), 20.0 * std::log10(0.5), 0.05);
        }
    }
    Resampler::useWideFilter(true);
}

TEST(MixResampler, SpeedingUpFiltersWhatWouldFoldBack) {
    // At +50 % a 20 kHz tone would become 30 kHz, above the output's 24 kHz:
    // it must vanish rather than come back at 18 kHz. 10 kHz (to 15 kHz) passes.
    const std::vector<float> high = renderLeft(sine(44100, 3.0, 20000.0, 0.5), 66150, 1.0);
    EXPECT_LT(rmsDb(high), -70.0);
    const std::vector<float> mid = renderLeft(sine(44100, 3.0, 10000.0, 0.5), 66150, 1.0);
    EXPECT_NEAR(toneDb(mid, 48000, 15000.0), 20.0 * std::log10(0.5), 0.1);
}

TEST(MixResampler, ARateSlideIsLinearAndLandsOnTheRightFrame) {
    OfflineRig rig;
    const StreamHandle s = rig.engine->createFromSource(ramp(48000, 20 * 48000));
    rig.engine->play(s);
    rig.render(48000);
    ASSERT_TRUE(rig.engine->setRate(s, 96000, 1000));
    EXPECT_EQ(rig.engine->rate(s), 96000);
    rig.render(24000);
    // Half way the rate is 72000 Hz: 24000 frames at an average of 60000 Hz.
    EXPECT_NEAR(rig.engine->position(s), 48000.0 + 30000.0, 1.0);
    rig.render(24000);
    EXPECT_NEAR(rig.engine->position(s), 48000.0 + 72000.0, 1.0);
    rig.render(48000); // then on at 96000 Hz
    EXPECT_NEAR(rig.engine->position(s), 48000.0 + 72000.0 + 96000.0, 1.0);
    EXPECT_FALSE(rig.engine->setRate(s, 0));
}
