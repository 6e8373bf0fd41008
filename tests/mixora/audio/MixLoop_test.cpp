// Loops jump back at mixing time: the frame before the loop's end is followed
// by the loop's start, exactly, every time round.
#include "AudioFixtures.h"
#include "MixHarness.h"

#include <gtest/gtest.h>

using namespace MixHarness;

namespace {

constexpr int kRamp = Voice::kRampFrames;

// The source frame heard n frames after playing from `from` with the loop
// [start, end) active.
int64_t loopedFrame(int64_t from, int64_t start, int64_t end, int64_t n) {
    const int64_t f = from + n;
    return f < end ? f : start + (f - end) % (end - start);
}

} // namespace

TEST(MixLoop, ALoopRepeatsSampleExactly) {
    struct Case {
        const char* name;
        int64_t start, end;
    };
    const Case cases[] = {
        {"shorter than its decoded start", 96000, 96000 + 24000},
        {"longer than its decoded start", 96000, 96000 + 5 * 48000},
        {"one frame long", 50000, 50001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OfflineRig rig;
        const StreamHandle s = rig.engine->createFromSource(ramp(48000, 40 * 48000));
        int jumps = 0;
        ASSERT_NE(rig.engine->setLoop(s, c.start, c.end, [&] { ++jumps; }), 0u);
        const int64_t from = c.start - 4800;
        rig.engine->setPosition(s, from);
        rig.engine->play(s);
        const int64_t frames = (c.end - from) + 3 * (c.end - c.start) + 4800;
        rig.render(frames);
        for (int64_t n = kRamp; n < frames; ++n) {
            const int64_t f = loopedFrame(from, c.start, c.end, n);
            ASSERT_EQ(rig.sink->at(n, 0), rampValue(f)) << "output frame " << n;
        }
        EXPECT_GE(jumps, 3);
        EXPECT_EQ(rig.engine->underruns(s), 0);
    }
}

TEST(MixLoop, AResampledLoopSoundsLikeTheSameAudioPlayedStraight) {
    // The loop baked into a song of its own must come out identical, frame for
    // frame, through the resampler.
    const int64_t start = 44100, end = 44100 + 30000;
    auto looped = std::make_unique<GeneratedSource>(44100, 60 * 44100, [=](int64_t f, int c) {
        const float v = rampValue(loopedFrame(0, start, end, f));
        return c == 0 ? v : -v;
    });
    OfflineRig straight, looping;
    const StreamHandle a = straight.engine->createFromSource(std::move(looped));
    const StreamHandle b = looping.engine->createFromSource(ramp(44100, 60 * 44100));
    looping.engine->setLoop(b, start, end);
    for (OfflineRig* rig : {&straight, &looping}) {
        const StreamHandle s = rig == &straight ? a : b;
        rig->engine->setRate(s, 44100 + 300); // a pitched deck
        rig->engine->play(s);
        rig->render(6 * 48000);
    }
    EXPECT_EQ(straight.sink->output(), looping.sink->output());
}

TEST(MixLoop, RemovingALoopPlaysOnPastItsEndWithoutAGap) {
    for (int64_t length : {int64_t(24000), int64_t(4 * 48000)}) {
        SCOPED_TRACE(length);
        OfflineRig rig;
        const StreamHandle s = rig.engine->createFromSource(ramp(48000, 40 * 48000));
        const int64_t start = 48000, end = 48000 + length;
        const SyncHandle loop = rig.engine->setLoop(s, start, end);
        rig.engine->setPosition(s, start);
        rig.engine->play(s);
        // Into the second time round, then off: the rest plays straight on.
        const int64_t before = length + length / 3;
        rig.render(before);
        ASSERT_TRUE(rig.engine->removeSync(s, loop));
        rig.render(2 * length + 4800);
        for (int64_t n = kRamp; n < rig.sink->frames(); ++n) {
            const int64_t f = n < before ? loopedFrame(start, start, end, n)
                                         : start + (before - length) + (n - before);
            ASSERT_EQ(rig.sink->at(n, 0), rampValue(f)) << "output frame " << n;
        }
    }
}

TEST(MixLoop, LoopingAWholeSongNeverEndsIt) {
    OfflineRig rig;
    const int64_t length = 30000;
    const StreamHandle s = rig.engine->createFromSource(ramp(48000, length));
    int ends = 0;
    rig.engine->setSync(s, SyncKind::End, 0, [&] { ++ends; });
    ASSERT_NE(rig.engine->setLoop(s, 0, length), 0u);
    EXPECT_EQ(rig.engine->setLoop(s, 100, 100), 0u) << "empty loop";
    EXPECT_EQ(rig.engine->setLoop(s, 0, length + 1), 0u) << "past the end";
    rig.engine->play(s);
    rig.render(4 * length);
    EXPECT_EQ(rig.engine->state(s), StreamState::Playing);
    EXPECT_EQ(ends, 0);
    for (int64_t n = kRamp; n < 4 * length; ++n)
        ASSERT_EQ(rig.sink->at(n, 0), rampValue(n % length)) << n;
}

TEST(MixLoop, ALoopInADecodedMp3IsSeamless) {
    QString error;
    const QString path = AudioFixtures::cachedFixture(
        "mix-loop-programme-48k", AudioFixtures::Encoding::Mp3,
        [] { return AudioFixtures::programme(12.0, 48000); }, &error);
    ASSERT_FALSE(path.isEmpty()) << error.toStdString();

    // What the decoder gives straight through.
    std::unique_ptr<AudioSource> reference = openAudioFile(path, &error);
    ASSERT_TRUE(reference) << error.toStdString();
    ASSERT_EQ(reference->sampleRate(), 48000);
    std::vector<float> decoded(size_t(reference->lengthFrames()) * 2);
    ASSERT_EQ(reference->read(decoded.data(), reference->lengthFrames()),
              reference->lengthFrames());

    OfflineRig rig;
    const StreamHandle s = rig.engine->createFile(path, {}, &error);
    ASSERT_NE(s, 0u) << error.toStdString();
    // Two beats at 120 BPM, starting on a chord change.
    const int64_t start = 3 * 48000 + 12345, end = start + 48000;
    rig.engine->setLoop(s, start, end);
    rig.engine->setPosition(s, start - 9600);
    rig.engine->play(s);
    const int64_t frames = 9600 + 4 * 48000;
    rig.render(frames);
    for (int64_t n = kRamp; n < frames; ++n) {
        const int64_t f = loopedFrame(start - 9600, start, end, n);
        ASSERT_EQ(rig.sink->at(n, 0), decoded[size_t(2 * f)]) << "output frame " << n;
        ASSERT_EQ(rig.sink->at(n, 1), decoded[size_t(2 * f + 1)]) << "output frame " << n;
    }
}

// A one-pass loop jumps back once and then plays on; a loop that replaces another is swapped
// in one step, so the render never sees the stream without a loop in between.
TEST(MixLoop, OnePassLoopsAndReplacedLoops) {
    {
        SCOPED_TRACE("one pass");
        OfflineRig rig;
        const StreamHandle s = rig.engine->createFromSource(ramp(48000, 40 * 48000));
        int jumps = 0;
        const int64_t start = 48000, end = 72000;
        const SyncHandle loop = rig.engine->setLoop(
            s, start, end, [&] { ++jumps; }, true);
        ASSERT_NE(loop, 0u);
        rig.engine->setPosition(s, start);
        rig.engine->play(s);
        const int64_t frames = 3 * (end - start);
        rig.render(frames);
        for (int64_t n = kRamp; n < frames; ++n) {
            const int64_t pass = n < end - start ? start + n : start + (n - (end - start));
            ASSERT_EQ(rig.sink->at(n, 0), rampValue(pass)) << "output frame " << n;
        }
        EXPECT_EQ(jumps, 1);
        EXPECT_TRUE(rig.engine->removeSync(s, loop)); // the handle stays the owner's
    }
    {
        SCOPED_TRACE("replaced");
        OfflineRig rig;
        const StreamHandle s = rig.engine->createFromSource(ramp(48000, 40 * 48000));
        const int64_t start = 48000, end = start + 9600;
        SyncHandle loop = rig.engine->setLoop(s, start, end);
        rig.engine->setPosition(s, start);
        rig.engine->play(s);
        // Replaced again and again (more often than a voice has room for syncs, so each old
        // one must go): every pass still jumps back at the end.
        for (int i = 0; i < 2 * Voice::kMaxSyncs; ++i) {
            rig.render(4800);
            loop = rig.engine->setLoop(s, start, end, {}, false, loop);
            ASSERT_NE(loop, 0u) << "replacement " << i;
        }
        const int64_t rendered = 2 * Voice::kMaxSyncs * 4800;
        for (int64_t n = kRamp; n < rendered; ++n)
            ASSERT_EQ(rig.sink->at(n, 0), rampValue(loopedFrame(start, start, end, n)))
                << "output frame " << n;
    }
}
