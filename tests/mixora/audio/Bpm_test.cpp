// Tempo detection on click tracks written to WAV files and decoded back.
#include "AudioSource.h"
#include "BpmDetect.h"
#include "OfflineSink.h"
#include "TempDir.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// A click track: a sound at every beat, beat k at frame round(k * 60 * rate /
// tempo), so the mean tempo is exact even where a beat is not a whole number
// of frames. A "click" is a short 1 kHz ping, a "kick" a 60 Hz thump.
class ClickTrack : public AudioRenderer {
public:
    ClickTrack(double bpm, int rate, bool kick) : m_bpm(bpm), m_rate(rate), m_kick(kick) {}

    void render(float* out, int n, int channels) override {
        for (int i = 0; i < n; ++i, ++m_frame) {
            const double beat = std::floor(double(m_frame) * m_bpm / (60.0 * m_rate));
            int64_t start = std::llround(beat * 60.0 * m_rate / m_bpm);
            if (start > m_frame) // rounding put this beat's start just ahead
                start = std::llround((beat - 1) * 60.0 * m_rate / m_bpm);
            const double t = double(m_frame - start) / m_rate;
            const double v = m_kick ? 0.7 * std::sin(2 * M_PI * 60 * t) * std::exp(-t * 30)
                                    : 0.7 * std::sin(2 * M_PI * 1000 * t) * std::exp(-t * 400);
            for (int c = 0; c < channels; ++c)
                out[i * channels + c] = float(v);
        }
    }

private:
    double m_bpm;
    int m_rate;
    bool m_kick;
    int64_t m_frame = 0;
};

QString writeTrack(const TestFolder& dir, const QString& name, AudioRenderer& r, int rate,
                   int seconds) {
    const QString path = dir.file(name);
    OfflineSink sink(path, 2, OfflineSink::Format::Int16, rate);
    EXPECT_TRUE(sink.start(&r));
    EXPECT_TRUE(sink.renderFrames(int64_t(seconds) * rate));
    return path;
}

} // namespace

TEST(BpmTest, ClickTracksComeOutWithinHalfABeatPerMinute) {
    struct Case {
        double bpm;
        int rate;
        bool kick;
    };
    const Case cases[] = {
        {98.5, 44100, false}, {120, 44100, false}, {128, 44100, false}, {174, 44100, false},
        {98.5, 48000, true},  {120, 48000, true},  {128, 48000, true},  {174, 48000, true},
    };
    TestFolder dir;
    for (const Case& c : cases) {
        const QString name =
            QStringLiteral("%1_%2_%3.wav").arg(c.bpm).arg(c.rate).arg(c.kick ? "kick" : "click");
        SCOPED_TRACE(name.toStdString());
        ClickTrack track(c.bpm, c.rate, c.kick);
        const QString path = writeTrack(dir, name, track, c.rate, 65);
        QString error;
        auto source = openAudioFile(path, &error);
        ASSERT_TRUE(source) << error.toStdString();

        // The span the BPM count measures first: 30 s to 60 s.
        const BpmEstimate e = estimateBpm(*source, 30.0, 60.0);
        std::printf("[ bpm      ] %-22s detector %8.3f  result %8.3f\n", qPrintable(name),
                    e.detectorBpm, e.bpm);
        EXPECT_NEAR(e.bpm, c.bpm, 0.5);
    }
}

TEST(BpmTest, ProgressRunsFromZeroToHundred) {
    TestFolder dir;
    ClickTrack track(120, 44100, false);
    auto source = openAudioFile(writeTrack(dir, "p.wav", track, 44100, 20));
    ASSERT_TRUE(source);
    std::vector<int> seen;
    const double bpm = detectBpm(*source, 2.0, 18.0, [&](int p) { seen.push_back(p); });
    EXPECT_NEAR(bpm, 120.0, 0.5);
    ASSERT_GE(seen.size(), 10u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()); // each value once
}

TEST(BpmTest, NoTempoGivesZero) {
    TestFolder dir;
    struct Silence : AudioRenderer {
        void render(float* out, int n, int channels) override {
            std::fill_n(out, size_t(n) * channels, 0.0f);
        }
    } silence;
    auto quiet = openAudioFile(writeTrack(dir, "silence.wav", silence, 44100, 12));
    ASSERT_TRUE(quiet);
    EXPECT_EQ(detectBpm(*quiet, 1.0, 11.0), 0.0);

    ClickTrack track(128, 44100, false);
    auto clicks = openAudioFile(writeTrack(dir, "short.wav", track, 44100, 12));
    ASSERT_TRUE(clicks);
    EXPECT_EQ(detectBpm(*clicks, 30.0, 60.0), 0.0);         // the span lies past the end
    EXPECT_EQ(detectBpm(*clicks, 8.0, 8.0), 0.0);           // an empty span
    EXPECT_EQ(detectBpm(*clicks, 9.0, 3.0), 0.0);           // a reversed span
    EXPECT_NEAR(detectBpm(*clicks, 1.0, 60.0), 128.0, 0.5); // cut at the end
}
