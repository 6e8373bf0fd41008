// The feeder thread decodes loop starts that the owner thread asks for; the
// request queue between them is guarded by the feeder's lock.
#include "MixHarness.h"
#include "WaitFor.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace MixHarness;

// A program is started first, as the fixture encoders and the loudness tool
// do in the same test programs. Qt starts it with a child that shares the
// parent's memory; under ThreadSanitizer that once left the starting thread
// with all its locks unseen, and this hand-over reported as a race (see
// tests/support/spawn/TsanSpawn.cpp).
TEST(MixFeeder, LoopStartsAskedForAfterAProgramRanHoldTheirSongFrames) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("true"), {}), 0);

    constexpr int64_t kLength = 10 * 44100;
    VoiceFeeder feeder(ramp(44100, kLength));
    JumpCache inside(2 * 44100, 4096);
    JumpCache pastTheEnd(kLength - 1000, 4096);
    feeder.prepare(&inside);
    feeder.prepare(&pastTheEnd);
    ASSERT_TRUE(WaitFor([&] {
        return inside.ready.load(std::memory_order_acquire) &&
               pastTheEnd.ready.load(std::memory_order_acquire);
    }));

    EXPECT_EQ(inside.filled, 4096);
    EXPECT_EQ(pastTheEnd.filled, 1000); // the song ends first
    for (const JumpCache* cache : {&inside, &pastTheEnd}) {
        int wrong = 0;
        for (int64_t i = 0; i < cache->filled; ++i) {
            const float left = cache->data[size_t(2 * i)];
            const float right = cache->data[size_t(2 * i + 1)];
            if (left != rampValue(cache->start + i) || right != -rampValue(cache->start + i))
                ++wrong;
        }
        EXPECT_EQ(wrong, 0) << "frames of the cache at " << cache->start;
    }
}
