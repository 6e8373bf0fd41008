// Playing, pausing, seeking and routing a stream, rendered offline and
// checked sample by sample.
#include "MixHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace MixHarness;

namespace {

// Length in frames of the fade applied when a stream starts, pauses or stops.
constexpr int kRamp = Voice::kRampFrames;

// 0.5 up to `loudFrames`, silence after.
std::unique_ptr<AudioSource> loudThenSilent(int64_t loudFrames, int64_t frames) {
    return std::make_unique<GeneratedSource>(
        48000, frames, [=](int64_t f, int) { return f < loudFrames ? 0.5f : 0.0f; });
}

} // namespace

TEST(MixTransport, PlaysBitExactAtTheSongsOwnRateAfterTheStartRamp) {
    OfflineRig rig;
    const StreamHandle s = rig.engine->createFromSource(ramp(48000, 200000));
    ASSERT_NE(s, 0u);
    EXPECT_EQ(rig.engine->state(s), StreamState::Stopped);
    // Rendered before play(), so these 960 frames are silent and the stream's output begins at
    // frame 960.
    rig.render(960); // nothing plays before play()
    ASSERT_TRUE(rig.engine->play(s));
    EXPECT_EQ(rig.engine->state(s), StreamState::Playing);
    rig.render(20000);

    for (int64_t k = 0; k < 20000; ++k) {
        // The fade-in gain is (k + 1) / kRamp, so the first frame is already 1 / kRamp loud and
        // full level is reached at k = kRamp − 1; the right channel is the left one negated.
        const float expected = rampValue(k) * (k < kRamp ? float(k + 1) / kRamp : 1.0f);
        ASSERT_NEAR(rig.sink->at(960 + k, 0), expected, 1e-9f) << "frame " << k;
        ASSERT_NEAR(rig.sink->at(960 + k, 1), -expected, 1e-9f) << "frame " << k;
    }
    // The Rendered clock counts only source frames played; the 960 silent frames before play() do
    // not move it.
    EXPECT_DOUBLE_EQ(rig.engine->position(s, AudioEngine::Clock::Rendered), 20000.0);
}

TEST(MixTransport, PauseFadesOutAndPlayGoesOnFromTheSameFrame) {
    OfflineRig rig;
    const StreamHandle s = rig.engine->createFromSource(ramp(48000, 200000));
    rig.engine->play(s);
    rig.render(4800);
    ASSERT_TRUE(rig.engine->pause(s));
    EXPECT_FALSE(rig.engine->pause(s)) << "pausing a paused stream fails";
    rig.render(4800);
    EXPECT_EQ(rig.engine->state(s), StreamState::Paused);
    // Paused after the fade: the stream went on for the ramp, then silence.
    const double paused = rig.engine->position(s);
    // The fade-out keeps reading the source for kRamp frames, so the paused position is 4800 +
    // kRamp, not 4800.
    EXPECT_DOUBLE_EQ(paused, 4800.0 + kRamp);
    for (int64_t f = 4800 + kRamp; f < 9600; ++f)
        ASSERT_EQ(rig.sink->at(f, 0), 0.0f) << f;

    rig.engine->play(s);
    rig.render(4800);
    // Starts checking after the fade-in, where the output must equal the source from the paused
    // frame on.
    for (int64_t k = kRamp; k < 4800; ++k)
        ASSERT_NEAR(rig.sink->at(9600 + k, 0), rampValue(int64_t(paused) + k), 1e-9f) << k;
}

TEST(MixTransport, PlayAndPauseTogetherLeaveTheStreamPrimedWhereItWas) {
    OfflineRig rig;
    const StreamHandle s = rig.engine->createFromSource(ramp(48000, 200000));
    rig.engine->setPosition(s, 30000);
    rig.engine->play(s);
    rig.engine->pause(s);
    rig.render(4800);
    EXPECT_EQ(rig.engine->state(s), StreamState::Paused);
    EXPECT_DOUBLE_EQ(rig.engine->position(s), 30000.0);
    EXPECT_EQ(rig.sink->at(100, 0), 0.0f);
    rig.engine->play(s);
    rig.render(480);
    // Play and pause in the same render left no sound; after the next play the first frame carries
    // the first fade-in gain, 1 / kRamp.
    EXPECT_NEAR(rig.sink->at(4800, 0), rampValue(30000) / kRamp, 1e-9f);
}

TEST(MixTransport, SeekWhilePlayingNeverPlaysAudioFromBeforeTheSeek) {
    OfflineRig rig;
    // Loud before frame 96000, silent after: any old audio after the seek shows.
    const StreamHandle s = rig.engine->createFromSource(loudThenSilent(96000, 300000));
    rig.engine->play(s);
    rig.render(24000);
    // The last frame before the seek is loud, 0.5; everything after the seek comes from the silent
    // part of the source.
    const float last = rig.sink->at(23999, 0);
    ASSERT_NEAR(last, 0.5f, 1e-6f);
    rig.engine->setPosition(s, 120000);
    EXPECT_DOUBLE_EQ(rig.engine->position(s), 120000.0) << "the seek shows at once";
    rig.render(48000);
    // Only the decaying bridge of the last value, gone within a few ms.
    for (int64_t f = 24000; f < 72000; ++f) {
        const float v = std::abs(rig.sink->at(f, 0));
        ASSERT_LE(v, last) << f;
        // After 480 frames (10 ms) the bridge from the old value must be below 1e-5; before that
        // it may only fall, never exceed the last loud value.
        if (f >= 24000 + 480) {
            ASSERT_LT(v, 1e-5f) << f;
        }
    }
    EXPECT_DOUBLE_EQ(rig.engine->position(s), 120000.0 + 48000.0);
}

TEST(MixTransport, SeekWhileStoppedStartsThereOnPlay) {
    OfflineRig rig;
    const StreamHandle s = rig.engine->createFromSource(ramp(48000, 200000));
    rig.render(4800);
    rig.engine->setPosition(s, 77777);
    EXPECT_DOUBLE_EQ(rig.engine->position(s), 77777.0);
    // While stopped, renders do not move the seeked position.
    rig.render(4800);
    EXPECT_DOUBLE_EQ(rig.engine->position(s), 77777.0);
    rig.engine->play(s);
    rig.render(4800);
    // Play starts at output frame 9600; past the fade the output is the source from 77777 on.
    EXPECT_NEAR(rig.sink->at(9600 + kRamp, 0), rampValue(77777 + kRamp), 1e-9f);
}

TEST(MixTransport, ASongThatRunsOutStopsAtItsEnd) {
    OfflineRig rig;
    const StreamHandle s = rig.engine->createFromSource(ramp(48000, 10000));
    rig.engine->play(s);
    rig.render(20000);
    EXPECT_EQ(rig.engine->state(s), StreamState::Stopped);
    // The position stops at the length, 10000, and the output after frame 9999 is silence.
    EXPECT_DOUBLE_EQ(rig.engine->position(s), 10000.0);
    EXPECT_NEAR(rig.sink->at(9999, 0), rampValue(9999), 1e-9f);
    for (int64_t f = 10000; f < 20000; ++f)
        ASSERT_EQ(rig.sink->at(f, 0), 0.0f) << f;
    // Playing on from the end ends at once; from a seek it plays again.
    rig.engine->play(s);
    rig.render(480);
    EXPECT_EQ(rig.engine->state(s), StreamState::Stopped);
    rig.engine->setPosition(s, 5000);
    rig.engine->play(s);
    rig.render(480);
    EXPECT_EQ(rig.engine->state(s), StreamState::Playing);
}

// One routing setup, with the expected peak of each output channel for a 0.5 sine.
struct RouteCase {
    const char* name;
    int channels;
    double volume;
    int pan;
    float gainL, gainR;
    SpeakerPair pair;
    std::vector<float> expected; // peak per output channel for a 0.5 sine
};

TEST(MixTransport, VolumePanGainAndSpeakerPairsShapeEachChannel) {
    // Pan scales only the far side: +50 halves the left (0.25), −100 mutes the right. Front is
    // output channels 0–1, rear 2–3 and centre/LFE 4–5; a pair the layout lacks falls back to 0–1.
    const RouteCase cases[] = {
        {"volume 2 (pads)", 2, 2.0, 0, 1, 1, SpeakerPair::Default, {1.0f, 1.0f}},
        {"pan hard left", 2, 1.0, -100, 1, 1, SpeakerPair::Default, {0.5f, 0.0f}},
        {"pan half right", 2, 1.0, 50, 1, 1, SpeakerPair::Default, {0.25f, 0.5f}},
        {"gain effect", 2, 1.0, 0, 0.5f, 2.0f, SpeakerPair::Default, {0.25f, 1.0f}},
        {"front on 4", 4, 1.0, 0, 1, 1, SpeakerPair::Front, {0.5f, 0.5f, 0, 0}},
        {"rear on 4", 4, 1.0, 0, 1, 1, SpeakerPair::Rear, {0, 0, 0.5f, 0.5f}},
        {"centre/LFE on 4 falls back", 4, 1.0, 0, 1, 1, SpeakerPair::CentreLfe, {0.5f, 0.5f, 0, 0}},
        {"rear on 6", 6, 0.5, 0, 1, 1, SpeakerPair::Rear, {0, 0, 0.25f, 0.25f, 0, 0}},
        {"centre/LFE on 6", 6, 1.0, 0, 1, 1, SpeakerPair::CentreLfe, {0, 0, 0, 0, 0.5f, 0.5f}},
        {"rear on stereo falls back", 2, 1.0, 0, 1, 1, SpeakerPair::Rear, {0.5f, 0.5f}},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        OfflineRig rig(c.channels);
        StreamOptions options;
        options.speakers = c.pair;
        const StreamHandle s = rig.engine->createFromSource(sine(48000, 2.0, 1000.0), options);
        rig.engine->setVolume(s, c.volume);
        rig.engine->setPan(s, c.pan);
        rig.engine->setGain(s, c.gainL, c.gainR);
        rig.engine->play(s);
        rig.render(9600);
        for (int ch = 0; ch < c.channels; ++ch) {
            float peak = 0;
            // Skips the first 4800 frames so the fade-in does not lower the peak.
            for (float v : channel(rig.sink->output(), c.channels, ch, 4800))
                peak = std::max(peak, std::abs(v));
            EXPECT_NEAR(peak, c.expected[size_t(ch)], 1e-3f) << "channel " << ch;
        }
    }
}

TEST(MixTransport, LinkedStreamsStartPauseAndStopOnTheSameFrame) {
    OfflineRig rig(4);
    StreamOptions front, rear;
    front.speakers = SpeakerPair::Front;
    rear.speakers = SpeakerPair::Rear;
    // Different rates, so a resampling delay in one of them would show.
    auto dc = [](int rate) {
        return std::make_unique<GeneratedSource>(rate, rate * 10,
                                                 [](int64_t, int) { return 0.25f; });
    };
    // The 44100 Hz stream is resampled to 48000 and the other is not; a resampling delay in the
    // first would show as a start frame later than the second's.
    const StreamHandle main = rig.engine->createFromSource(dc(44100), front);
    const StreamHandle monitor = rig.engine->createFromSource(dc(48000), rear);
    ASSERT_TRUE(rig.engine->link(main, monitor));
    // Linking a stream to itself is refused.
    EXPECT_FALSE(rig.engine->link(main, main));

    auto firstSound = [&](int ch, int64_t from) {
        for (int64_t f = from; f < rig.sink->frames(); ++f)
            if (rig.sink->at(f, ch) != 0.0f)
                return f;
        return int64_t(-1);
    };
    auto lastSound = [&](int ch) {
        for (int64_t f = rig.sink->frames() - 1; f >= 0; --f)
            if (rig.sink->at(f, ch) != 0.0f)
                return f;
        return int64_t(-1);
    };

    rig.render(1000);
    rig.engine->play(main);
    EXPECT_EQ(rig.engine->state(monitor), StreamState::Playing);
    rig.render(5000);
    // Both streams must sound from the frame play() was called at, 1000, because the first fade-in
    // frame is already non-zero.
    EXPECT_EQ(firstSound(0, 0), 1000);
    EXPECT_EQ(firstSound(2, 0), 1000);

    rig.engine->pause(main);
    rig.render(2000);
    EXPECT_EQ(rig.engine->state(monitor), StreamState::Paused);
    EXPECT_EQ(lastSound(0), lastSound(2));
    // The fade-out spans kRamp frames from output frame 6000 and its last frame is silent, so the
    // last non-zero frame is 6000 + kRamp − 2.
    EXPECT_EQ(lastSound(0), 6000 + kRamp - 2); // the last ramp frame is silent

    // Links are one way, and undone by unlink.
    rig.engine->play(monitor);
    EXPECT_EQ(rig.engine->state(main), StreamState::Paused);
    rig.engine->stop(monitor);
    ASSERT_TRUE(rig.engine->unlink(main, monitor));
    rig.engine->play(main);
    EXPECT_EQ(rig.engine->state(monitor), StreamState::Stopped);
}

TEST(MixTransport, LevelIsTheLeftPeakHeardOverTheLast20Ms) {
    // 100 ms of output latency: the level follows what is heard, not rendered.
    OfflineRig rig(2, 100);
    auto source = std::make_unique<GeneratedSource>(48000, 480000, [](int64_t f, int c) {
        const float a = f < 48000 ? (c == 0 ? 0.5f : 0.25f) : 0.0f;
        return a * float(std::sin(2.0 * M_PI * 1000.0 * double(f) / 48000.0));
    });
    const StreamHandle s = rig.engine->createFromSource(std::move(source));
    // A stream that is not playing reports level −1.
    EXPECT_EQ(rig.engine->level(s), -1) << "not playing";
    rig.engine->setVolume(s, 0.3); // the meter shows the song, not the fader
    rig.engine->play(s);
    // 50400 frames rendered means frame 45600 is being heard, inside the loud part; a left peak of
    // 0.5 reads 16384, unscaled by the 0.3 volume.
    rig.render(48000 + 2400); // rendered into the silence, heard 50 ms before it
    EXPECT_NEAR(rig.engine->level(s), 16384, 20);
    // Now 55200 are rendered and 50400 heard, so the last 20 ms heard (960 frames) all lie past
    // frame 48000 and are silent.
    rig.render(4800); // now 20 ms of silence has been heard
    EXPECT_EQ(rig.engine->level(s), 0);
    rig.engine->pause(s);
    EXPECT_EQ(rig.engine->level(s), -1);
}

TEST(MixTransport, PositionAsHeardLagsTheRenderByTheLatency) {
    OfflineRig rig(2, 100);
    const StreamHandle s = rig.engine->createFromSource(ramp(48000, 480000));
    rig.engine->play(s);
    rig.render(48000);
    EXPECT_DOUBLE_EQ(rig.engine->position(s, AudioEngine::Clock::Rendered), 48000.0);
    // The Heard clock trails by the 4800-frame latency: 48000 − 4800 = 43200, which is 900 ms at
    // 48000 Hz.
    EXPECT_DOUBLE_EQ(rig.engine->position(s, AudioEngine::Clock::Heard), 43200.0);
    EXPECT_DOUBLE_EQ(rig.engine->positionMs(s), 900.0);
    // A seek shows at once, also while the audio before it is still being heard.
    rig.engine->setPosition(s, 240000);
    // Though the audio from before the seek is still being heard, the Heard position already reads
    // the seek target.
    rig.render(480);
    EXPECT_DOUBLE_EQ(rig.engine->position(s, AudioEngine::Clock::Heard), 240000.0);
    rig.render(9600);
    // 10080 frames rendered since the seek, minus the 4800 of latency, leaves 5280 heard.
    EXPECT_DOUBLE_EQ(rig.engine->position(s, AudioEngine::Clock::Heard), 240000.0 + 5280.0);
}

TEST(MixTransport, StreamFactsAndUnknownHandles) {
    OfflineRig rig;
    const StreamHandle s = rig.engine->createFromSource(sine(44100, 1.5, 440.0));
    const StreamInfo info = rig.engine->info(s);
    EXPECT_EQ(info.baseRate, 44100);
    EXPECT_EQ(info.channels, 2);
    // 1.5 s at 44100 Hz is 66150 frames.
    EXPECT_EQ(info.lengthFrames, 66150);
    EXPECT_EQ(rig.engine->rate(s), 44100);
    EXPECT_DOUBLE_EQ(rig.engine->lengthMs(s), 1500.0);
    EXPECT_EQ(rig.engine->msToFrames(s, 1000.0), 44100);
    // 0.0113 ms is 0.498 frames at 44100 Hz and rounds to 0; 0.0114 ms is 0.503 and rounds to 1.
    EXPECT_EQ(rig.engine->msToFrames(s, 0.0113), 0);
    EXPECT_EQ(rig.engine->msToFrames(s, 0.0114), 1) << "rounded half up";
    EXPECT_FALSE(rig.engine->setTempo(s, 8.0)) << "not a tempo stream";

    // A handle no stream was given; every call on it fails or returns its empty value.
    const StreamHandle unknown = s + 1000;
    EXPECT_FALSE(rig.engine->play(unknown));
    EXPECT_FALSE(rig.engine->setVolume(unknown, 1.0));
    EXPECT_EQ(rig.engine->info(unknown).baseRate, 0);
    EXPECT_EQ(rig.engine->level(unknown), -1);
    ASSERT_TRUE(rig.engine->freeStream(s));
    EXPECT_FALSE(rig.engine->exists(s));
    // Freeing an already freed stream fails.
    EXPECT_FALSE(rig.engine->freeStream(s));
}
