// The synthesised test signals have the structure other tests rely on: clicks
// exactly on the beat, a fade that ends where it says, a known first sound.
#include "AudioFixtures.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace AudioFixtures;

namespace {

// Frames where the signal turns loud after at least `quiet` silent frames.
std::vector<int64_t> onsets(const PcmSignal& s, int64_t quiet = 100) {
    std::vector<int64_t> found;
    int64_t silentRun = quiet;
    for (int64_t f = 0; f < s.frames(); ++f) {
        if (std::abs(s.at(f, 0)) > 0) {
            if (silentRun >= quiet)
                found.push_back(f);
            silentRun = 0;
        } else {
            ++silentRun;
        }
    }
    return found;
}

TEST(DecodeFixtures, ClicksFallOnTheBeat) {
    for (double bpm : {120.0, 128.0, 93.5}) {
        const PcmSignal clicks = clickTrack(10.0, bpm, 0.8, 44100, 2);
        const std::vector<int64_t> at = onsets(clicks);
        const double beat = 60.0 * 44100 / bpm;
        ASSERT_EQ(at.size(), size_t(std::ceil(10.0 * bpm / 60.0))) << bpm;
        for (size_t n = 0; n < at.size(); ++n)
            // The burst starts at phase 0, so its first sample is silent.
            EXPECT_EQ(at[n], int64_t(std::ceil(double(n) * beat)) + 1) << bpm << " beat " << n;
    }
}

TEST(DecodeFixtures, OnsetToneStartsWhereItSays) {
    const PcmSignal s = onsetTone(1.5, 0.5, 440.0, 0.5, 48000, 1);
    EXPECT_EQ(s.frames(), 96000);
    EXPECT_EQ(onsets(s), std::vector<int64_t>{72001});
    int peak = 0;
    for (int16_t v : s.samples)
        peak = std::max(peak, std::abs(int(v)));
    EXPECT_NEAR(peak, 16384, 2);
}

TEST(DecodeFixtures, FadeGoesFromOneLevelToTheOther) {
    const PcmSignal s = fade(2.0, 1000.0, 0.8, 0.1, 44100, 2);
    const auto peakAround = [&](int64_t centre) {
        int peak = 0;
        for (int64_t f = centre - 441; f < centre + 441; ++f)
            peak = std::max(peak, std::abs(int(s.at(f, 1))));
        return peak / 32767.0;
    };
    EXPECT_NEAR(peakAround(441), 0.8, 0.01);
    EXPECT_NEAR(peakAround(44100), 0.45, 0.01);
    EXPECT_NEAR(peakAround(88200 - 441), 0.1, 0.01);
}

} // namespace
