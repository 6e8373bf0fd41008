// The 16-bit scan reader and the conversions between milliseconds and frames.
#include "AudioFixtures.h"
#include "ScanReader.h"

#include <gtest/gtest.h>

using namespace AudioFixtures;

namespace {

// Builds the WAV fixture or reuses its cached copy. If that fails, the test is marked failed but
// the empty path is still returned, so the caller's ScanReader::open fails as well.
QString fixture(const QString& name, const std::function<PcmSignal()>& make) {
    QString error;
    const QString path = cachedFixture(name, Encoding::Wav, make, &error);
    EXPECT_FALSE(path.isEmpty()) << error.toStdString();
    return path;
}

// Samples are interleaved left, right, so the odd indices are the right channel. Halving and
// negating them makes it unlike the left.
PcmSignal stereoOnset() {
    PcmSignal s = onsetTone(1.5, 1.0, 440.0, 0.5);
    // Different channels, so that a swap shows.
    for (size_t i = 1; i < s.samples.size(); i += 2)
        s.samples[i] = int16_t(-s.samples[i] / 2);
    return s;
}

TEST(ScanReader, ReadsTheSongsSamplesAndStopsAtTheEnd) {
    const PcmSignal signal = stereoOnset();
    QString error;
    std::unique_ptr<ScanReader> scan = ScanReader::open(fixture("scan-onset", stereoOnset), &error);
    ASSERT_TRUE(scan) << error.toStdString();
    const int64_t length = signal.frames();
    ASSERT_EQ(scan->lengthFrames(), length);
    EXPECT_EQ(scan->lengthMs(), 2500);

    // The buffer has room for 100 frames past the end, at two samples per frame, so the read asks
    // for more than exists and must return only `length`.
    std::vector<int16_t> all(size_t(length + 100) * 2);
    EXPECT_EQ(scan->read(all.data(), length + 100), length);
    all.resize(size_t(length) * 2);
    EXPECT_EQ(all, signal.samples);
    EXPECT_EQ(scan->position(), length);
    // At the end it stays at the end: no wrapping round to the start.
    int16_t more[20];
    EXPECT_EQ(scan->read(more, 10), 0);
    EXPECT_EQ(scan->read(more, 10), 0);
    EXPECT_EQ(scan->position(), length);

    // A read across the end gives just what is left.
    ASSERT_TRUE(scan->seekFrame(length - 3));
    EXPECT_EQ(scan->read(more, 10), 3);
    // Three frames were copied, so `more[4]` is the left sample of the last one, frame `length -
    // 1`.
    EXPECT_EQ(more[4], signal.samples[size_t(length - 1) * 2]);

    // Seeking in milliseconds lands on the frame that starts then.
    ASSERT_TRUE(scan->seekMs(1500));
    // At 44100 Hz, 1500 ms is 1500 × 44100 / 1000 = 66150 frames exactly.
    EXPECT_EQ(scan->position(), 66150);
    ASSERT_EQ(scan->read(more, 10), 10);
    EXPECT_TRUE(std::equal(more, more + 20, signal.samples.begin() + 66150 * 2));
}

TEST(ScanReader, MonoComesAsTwoEqualChannels) {
    const auto make = [] { return onsetTone(0.2, 0.3, 1000.0, 0.7, 44100, 1); };
    const PcmSignal signal = make();
    std::unique_ptr<ScanReader> scan = ScanReader::open(fixture("scan-mono", make));
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->channels(), 1);
    std::vector<int16_t> all(size_t(signal.frames()) * 2);
    ASSERT_EQ(scan->read(all.data(), signal.frames()), signal.frames());
    for (int64_t f = 0; f < signal.frames(); ++f) {
        // The mono signal has one sample per frame, so frame `f` is `samples[f]`, and it must
        // appear at both interleaved slots.
        ASSERT_EQ(all[size_t(f * 2)], signal.samples[size_t(f)]) << f;
        ASSERT_EQ(all[size_t(f * 2 + 1)], signal.samples[size_t(f)]) << f;
    }
}

TEST(ScanReader, FloatToSixteenBitsRoundsAndClips) {
    const struct {
        float in;
        int16_t out;
    } cases[] = {{0.0f, 0},          {0.5f, 16384},      {-0.5f, -16384}, {1.0f / 32768, 1},
                 {0.49f / 32768, 0}, {0.51f / 32768, 1}, {-1.0f, -32768}, {1.0f, 32767},
                 {1.7f, 32767},      {-1.7f, -32768}};
    // The scale is 32768 with rounding to nearest. For example 0.51 / 32768 becomes 1, and 1.0
    // would be 32768, which clips to 32767.
    for (const auto& c : cases)
        EXPECT_EQ(toSample16(c.in), c.out) << c.in;
}

TEST(ScanReader, MillisecondsAndFrames) {
    // Frames to milliseconds rounds half up; milliseconds to frames truncates.
    const struct {
        int64_t frames;
        int rate;
        int64_t ms;
    } toMs[] = {{44100, 44100, 1000}, {22, 44100, 0}, {23, 44100, 1},
                {24, 48000, 1},       {23, 48000, 0}, {2822400, 44100, 64000}};
    for (const auto& c : toMs)
        EXPECT_EQ(framesToMs(c.frames, c.rate), c.ms) << c.frames << " at " << c.rate;
    EXPECT_EQ(msToFrames(1, 44100), 44);
    // The product 61000 × 44100 = 2690100000 exceeds the 32-bit int range, so the conversion needs
    // 64-bit arithmetic.
    EXPECT_EQ(msToFrames(61000, 44100), 2690100);
    EXPECT_EQ(msToFrames(61000, 48000), 2928000);
}

} // namespace
