// The searches on the scan reader: automatic cue and fade, the next peak and
// the samples for the waveform, all within the song.
#include "BassFrameRig.h"
#include "ScanReader.h"
#include "uBassFrame.h"

#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace AudioFixtures;

namespace {

// 1 s of silence, 3 s of a tone fading from 0.6 to 0.05, 1 s of silence.
PcmSignal cueFadeSignal() {
    PcmSignal s = silence(1.0);
    s.append(fade(3.0, 440.0, 0.6, 0.05));
    s.append(silence(1.0));
    return s;
}

// Where the searches must land, read off the samples themselves: the first
// sample above the cue threshold, and just after the last one above half the
// fade threshold, as ms (interleaved samples / 2 frames, rounded half up).
int expectedCue(const PcmSignal& s, int threshold) {
    for (size_t i = 0; i < s.samples.size(); ++i)
        if (std::abs(int(s.samples[i])) > threshold)
            return int((int64_t(i) * 1000 + s.sampleRate) / (2 * int64_t(s.sampleRate)));
    return 0;
}
int expectedFade(const PcmSignal& s, int threshold) {
    for (size_t i = s.samples.size(); i > 0; --i)
        if (std::abs(int(s.samples[i - 1])) > threshold / 2)
            return int((int64_t(i) * 1000 + s.sampleRate) / (2 * int64_t(s.sampleRate)));
    return 0;
}

// A loud burst at the start, quiet music, a loud burst at 3 s, then quiet to the end.
PcmSignal peakSignal() {
    PcmSignal s = tone(0.1, 1000.0, 0.8);
    s.append(tone(2.9, 440.0, 0.2));
    s.append(tone(0.5, 1000.0, 0.8));
    s.append(tone(2.0, 440.0, 0.2));
    return s;
}

} // namespace

TEST(BassFrameScan, AutomaticCueAndFadeOnASynthesisedSong) {
    DeckRig rig;
    const PcmSignal signal = cueFadeSignal();
    const QString path = wavFixture("deck-cue-fade", cueFadeSignal);
    struct Case {
        const char* label;
        int cueThreshold, fadeThreshold;
    };
    const Case cases[] = {{"the decks' defaults", 500, 10000}, {"louder thresholds", 8000, 24000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TBassFrame frame(DeckIndex::Left, 25000000);
        ASSERT_TRUE(frame.Load(path, QString()));
        const int cue = frame.GetAutoCue(c.cueThreshold);
        const int fade = frame.GetAutoFade(c.fadeThreshold);
        EXPECT_EQ(cue, expectedCue(signal, c.cueThreshold));
        EXPECT_EQ(fade, expectedFade(signal, c.fadeThreshold));
        // Against the known structure: the tone starts at 1 s and fades out
        // linearly over 3 s, so its envelope passes a level at a known time.
        EXPECT_NEAR(cue, 1000, 2);
        const double level = c.fadeThreshold / 2 / 32768.0;
        EXPECT_NEAR(fade, 1000 + 3000 * (0.6 - level) / 0.55, 3);
        EXPECT_EQ(frame.GetState(), FrameState::Stopped) << "the state is restored after a search";

        // Asked again, even with another threshold, the first results stand.
        EXPECT_EQ(frame.GetAutoCue(30000), cue);
        EXPECT_EQ(frame.GetAutoFade(100), fade);
        // A new load searches again.
        ASSERT_TRUE(frame.Load(path, QString()));
        EXPECT_EQ(frame.GetAutoCue(30000), 0);
    }
}

TEST(BassFrameScan, SilenceGivesCueZeroAndFadeOneAndTheMeasuringDeckHasNoScanStream) {
    DeckRig rig;
    const QString quiet = wavFixture("deck-silence", [] { return silence(2.0); });
    TBassFrame frame(DeckIndex::Right, 25000000);
    ASSERT_TRUE(frame.Load(quiet, QString()));
    EXPECT_EQ(frame.GetAutoCue(500), 0);
    EXPECT_EQ(frame.GetAutoFade(10000), 1);

    // A song loud to its very last sample: the fade is limited to length - 1.
    const QString loud = wavFixture("deck-loud-to-end", [] { return tone(2.0, 1000.0, 0.8); });
    ASSERT_TRUE(frame.Load(loud, QString()));
    EXPECT_EQ(frame.GetAutoFade(10000), frame.Length() - 1);

    TBassFrame measuring(DeckIndex::Measuring, 0);
    ASSERT_TRUE(measuring.Load(loud, QString()));
    EXPECT_EQ(measuring.Length(), 2000);
    EXPECT_FALSE(measuring.HasScanStream());
    EXPECT_EQ(measuring.GetAutoCue(500), 0);
    EXPECT_EQ(measuring.FindNextPeak(0), 0);
    int16_t buffer[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    int got = -1;
    EXPECT_TRUE(measuring.ReadSamples(0, sizeof buffer, buffer, &got));
    EXPECT_EQ(got, 0);
    EXPECT_EQ(buffer[0], 1);
}

TEST(BassFrameScan, NextPeakAndSampleReadsStayWithinTheSong) {
    DeckRig rig;
    const PcmSignal signal = peakSignal();
    const QString path = wavFixture("deck-peaks", peakSignal);
    TBassFrame frame(DeckIndex::Left, 25000000);
    ASSERT_TRUE(frame.Load(path, QString()));
    ASSERT_EQ(frame.Length(), 5500);

    // From 0 the search starts at 200 ms, past the first burst.
    EXPECT_NEAR(frame.FindNextPeak(0), 3000, 1);
    EXPECT_NEAR(frame.FindNextPeak(2500), 3000, 1);
    // Nothing loud follows: the time searched from, not the burst at the start.
    EXPECT_EQ(frame.FindNextPeak(3600), 3800);
    EXPECT_EQ(frame.FindNextPeak(5400), 5600);
    // The cached cue is not touched by it.
    EXPECT_EQ(frame.GetAutoCue(500), 0);

    // Samples at a time are the song's samples from that frame on.
    std::vector<int16_t> buffer(4410 * 2);
    int got = 0;
    ASSERT_TRUE(frame.ReadSamples(2000, int(buffer.size() * 2), buffer.data(), &got));
    ASSERT_EQ(got, int(buffer.size() * 2));
    for (size_t i = 0; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], signal.samples[size_t(2000 * 44100 / 1000 * 2) + i]) << i;

    // At the end the read stops short; nothing from the start is wrapped in.
    std::fill(buffer.begin(), buffer.end(), int16_t(7));
    ASSERT_TRUE(frame.ReadSamples(5450, int(buffer.size() * 2), buffer.data(), &got));
    const int64_t at = int64_t(5450) * 44100 / 1000;
    const int64_t left = signal.frames() - at;
    EXPECT_EQ(got, left * 4);
    for (int64_t i = 0; i < left * 2; ++i)
        ASSERT_EQ(buffer[size_t(i)], signal.samples[size_t(at * 2 + i)]);
    for (size_t i = size_t(left * 2); i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], 7) << i;
}

TEST(BassFrameScan, ALoadOrUnloadFromAnEventDuringASearchCannotPullTheReaderAway) {
    DeckRig rig;
    const QString path = wavFixture("deck-cue-fade", cueFadeSignal);
    TBassFrame frame(DeckIndex::Left, 25000000);
    ASSERT_TRUE(frame.Load(path, QString()));
    int during = -1;
    uint8_t stateDuring = 0;
    QTimer::singleShot(0, [&] {
        stateDuring = frame.GetState();
        during = frame.Load(path, QString()) ? 1 : 0;
    });
    const int fade = frame.GetAutoFade(10000);
    EXPECT_EQ(during, 0) << "the timer ran inside the search and its load was refused";
    EXPECT_EQ(stateDuring, FrameState::Scanning);
    EXPECT_GT(fade, 1000);
    EXPECT_EQ(frame.GetState(), FrameState::Stopped);

    // An unload from such an event: the search ends on its own reader, its
    // result is not kept, and the engine stays empty.
    ASSERT_TRUE(frame.Load(path, QString()));
    QTimer::singleShot(0, [&] { frame.Unload(); });
    EXPECT_EQ(frame.GetAutoFade(10000), 0);
    EXPECT_EQ(frame.GetState(), FrameState::Empty);
    EXPECT_FALSE(frame.HasScanStream());
    ASSERT_TRUE(frame.Load(path, QString()));
    EXPECT_EQ(frame.GetAutoFade(10000), fade);
}
