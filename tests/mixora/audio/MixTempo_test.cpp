// Tempo changes that keep the pitch, on real decoded files: a tone keeps its
// frequency, beats come closer together, and timed events follow the music.
#include "AudioFixtures.h"
#include "MixHarness.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace MixHarness;

namespace {

// Looks up or generates the named WAV fixture; if that fails the non-fatal expectation records the
// error and the empty path is still returned, so the test continues and fails on its own later
// checks.
QString fixture(const char* name, const std::function<AudioFixtures::PcmSignal()>& make) {
    QString error;
    const QString path =
        AudioFixtures::cachedFixture(name, AudioFixtures::Encoding::Wav, make, &error);
    EXPECT_FALSE(path.isEmpty()) << error.toStdString();
    return path;
}

// Tempo has to be asked for when the stream is made: setTempo on a stream created without these
// options returns false, as StreamFactsAndUnknownHandles checks.
StreamOptions tempoStream() {
    StreamOptions o;
    o.tempo = true;
    return o;
}

} // namespace

TEST(MixTempo, PlusEightPercentKeepsA440HzToneAt440Hz) {
    const QString path = fixture("mix-tone-440", [] { return AudioFixtures::tone(12.0, 440.0); });
    // 0 % runs the same tempo path at unity speed, so the pitch and length checks also hold when
    // nothing is changed.
    for (double percent : {8.0, -8.0, 0.0}) {
        SCOPED_TRACE(percent);
        OfflineRig rig;
        const StreamHandle s = rig.engine->createFile(path, tempoStream());
        ASSERT_NE(s, 0u);
        ASSERT_TRUE(rig.engine->setTempo(s, percent));
        EXPECT_DOUBLE_EQ(rig.engine->tempo(s), percent);
        rig.engine->play(s);
        rig.render(5 * 48000);
        // Frequency of the left channel from output frame 48000 on, 4 s of it, which skips the
        // first second of playback.
        const double hz = frequency(channel(rig.sink->output(), 2, 0, 48000, 4 * 48000), 48000);
        EXPECT_NEAR(hz, 440.0, 1.0);
        // 12 s of song pass in 12 / 1.08 s.
        rig.render(10 * 48000);
        EXPECT_EQ(rig.engine->state(s), StreamState::Stopped);
        int64_t last = 0;
        // Finds the last output frame louder than 0.1; at +8 % the 12 s song (576000 output frames
        // at normal speed) should end near 576000 / 1.08 ≈ 533333, within 480 frames.
        for (int64_t f = 0; f < rig.sink->frames(); ++f)
            if (std::abs(rig.sink->at(f, 0)) > 0.1f)
                last = f;
        EXPECT_NEAR(double(last), 12.0 * 48000 / (1.0 + percent / 100.0), 0.01 * 48000);
    }
}

TEST(MixTempo, PlusEightPercentDividesTheBeatIntervalBy108AndEventsFollowTheBeats) {
    const QString path =
        fixture("mix-clicks-120", [] { return AudioFixtures::clickTrack(20.0, 120.0); });
    OfflineRig rig;
    const StreamHandle s = rig.engine->createFile(path, tempoStream());
    ASSERT_NE(s, 0u);
    rig.engine->setTempo(s, 8.0);
    // The ratio is 1 + percent / 100, so +8 gives 1.08.
    EXPECT_NEAR(rig.engine->speedRatio(s), 1.08, 1e-12);

    // A position sync on beats 2 to 15, as the mix point and warning would be.
    std::vector<int64_t> eventFrames;
    // The click track has 22050 source frames per beat (120 BPM at 44100 Hz), so beats 2 to 15
    // give 14 syncs; each records the output frame it fired for.
    for (int beat = 2; beat < 16; ++beat)
        ASSERT_NE(rig.engine->setSync(s, SyncKind::Position, int64_t(beat) * 22050,
                                      [&] { eventFrames.push_back(rig.engine->eventFrame()); }),
                  0u);
    rig.engine->play(s);
    rig.render(16 * 48000);

    // Onsets louder than 0.05, at least 4800 frames apart; at 1.08 the clicks should be 24000 /
    // 1.08 ≈ 22222 output frames apart.
    const std::vector<int64_t> clicks = onsets(channel(rig.sink->output(), 2, 0), 0.05f, 4800);
    ASSERT_GE(clicks.size(), 30u);
    // Averages the 28 intervals from click 1 to click 29, which keeps the error of single onsets
    // small.
    const double interval = double(clicks[29] - clicks[1]) / 28.0;
    EXPECT_NEAR(interval, 24000.0 / 1.08, 0.01 * 24000.0 / 1.08);

    // Each event fires within 10 ms of its click being played.
    ASSERT_EQ(eventFrames.size(), 14u);
    for (size_t i = 0; i < eventFrames.size(); ++i)
        EXPECT_NEAR(double(eventFrames[i]), double(clicks[i + 2]), 480.0) << "beat " << i + 2;
    // The position agrees as well.
    const double heard = rig.engine->position(s, AudioEngine::Clock::Rendered);
    // 16 s of output at 1.08 covers 16 × 44100 × 1.08 = 762048 source frames; the tolerance of 441
    // frames is 10 ms.
    EXPECT_NEAR(heard, 16.0 * 44100 * 1.08, 441.0);
}

TEST(MixTempo, ATempoChangeWhilePlayingTakesEffectAtOnceWithoutGaps) {
    const QString path =
        fixture("mix-clicks-120", [] { return AudioFixtures::clickTrack(20.0, 120.0); });
    OfflineRig rig;
    const StreamHandle s = rig.engine->createFile(path, tempoStream());
    rig.engine->play(s);
    rig.render(4 * 48000);
    // The change comes 4 s in; at −20 % the ratio is 0.8, so clicks move from 24000 to 24000 / 0.8
    // = 30000 output frames apart.
    rig.engine->setTempo(s, -20.0);
    rig.render(8 * 48000);
    const std::vector<int64_t> clicks = onsets(channel(rig.sink->output(), 2, 0), 0.05f, 4800);
    // Before the change 0.5 s apart, a beat later 0.5 / 0.8 s apart.
    ASSERT_GE(clicks.size(), 14u);
    EXPECT_NEAR(double(clicks[6] - clicks[2]) / 4.0, 24000.0, 240.0);
    // The last five clicks lie well after the change, past any transition.
    const size_t later = clicks.size() - 5;
    EXPECT_NEAR(double(clicks[later + 4] - clicks[later]) / 4.0, 30000.0, 300.0);
    EXPECT_EQ(rig.engine->underruns(s), 0);
}
