// The deck engine's timed events: the mix point one latency early at the exact
// frame, capped before the end, the warning ten seconds earlier only when that
// is still in the song, the end of the song, and no event for a song that was
// unloaded before its event was heard.
#include "BassFrameRig.h"
#include "uBassFrame.h"
#include "uDeckDevice.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

namespace {

constexpr int kSongMs = 65000;

QString song48k() {
    return wavFixture("deck-events-65s",
                      [] { return AudioFixtures::tone(kSongMs / 1000.0, 440.0, 0.1, 48000); });
}

struct Heard {
    const char* name;
    int64_t songFrame; // the song frame the event was rendered at
    int position;      // GetPosition() in the handler
};

} // namespace

TEST(BassFrameEvents, MixPointWarningAndEndFollowTheEventTable) {
    struct Case {
        const char* label;
        int fadeMs;
        int latencyMs;
        int playFromMs;
        int mixMs;     // where the mix point is heard; -1 none
        int warningMs; // where the warning is heard; -1 none
    };
    const Case cases[] = {
        {"one latency early", 60000, 100, 49000, 59900, 49900},
        {"no latency", 60000, 0, 49000, 60000, 50000},
        {"at the end: 16 ms before it", 70000, 100, 58000, kSongMs - 16, 59900},
        {"exactly at the cap", kSongMs - 16 + 100, 100, 54000, kSongMs - 16, kSongMs - 16 - 10000},
        {"warning would be before the start", 10000, 100, 0, 9900, -1},
        {"warning would be at 0", 10100, 100, 0, 10000, -1},
        {"warning just inside the song", 10200, 100, 0, 10100, 100},
        {"no fade point", 0, 100, 0, -1, -1},
        {"negative fade point", -1, 100, 0, -1, -1},
    };
    const QString path = song48k();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DeckRig rig(2, c.latencyMs);
        TBassFrame frame(DeckIndex::Left, 25000000);
        ASSERT_TRUE(frame.Load(path, QString()));
        ASSERT_EQ(frame.Length(), kSongMs);
        EXPECT_EQ(frame.GetLatency(), c.latencyMs);
        frame.SetVolume(1.0);

        std::vector<Heard> heard;
        int64_t playFrame = 0;
        auto record = [&](const char* name) {
            return [&, name](TAudioFrame* sender) {
                EXPECT_EQ(sender, &frame);
                EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
                heard.push_back(
                    {name, rig.engine->eventFrame() - playFrame + 0, sender->GetPosition()});
            };
        };
        frame.OnMixPoint = record("mix");
        frame.OnMixWarning = record("warning");
        frame.OnEndOfSong = record("end");
        ASSERT_TRUE(frame.SetMixPoint(c.fadeMs));
        const DeckRow& row = DeckDevice::row(DeckIndex::Left);
        EXPECT_EQ(row.mixSync != 0, c.mixMs >= 0);
        EXPECT_EQ(row.warningSync != 0, c.warningMs >= 0);
        EXPECT_NE(row.endSync, 0u);

        frame.SetPosition(c.playFromMs);
        playFrame = rig.frames() - int64_t(c.playFromMs) * 48;
        ASSERT_TRUE(frame.Play());
        rig.renderMs(kSongMs - c.playFromMs + 500);

        std::vector<Heard> expected;
        if (c.warningMs >= 0)
            expected.push_back({"warning", int64_t(c.warningMs) * 48, c.warningMs});
        if (c.mixMs >= 0)
            expected.push_back({"mix", int64_t(c.mixMs) * 48, c.mixMs});
        expected.push_back({"end", int64_t(kSongMs) * 48, kSongMs});
        ASSERT_EQ(heard.size(), expected.size());
        for (size_t i = 0; i < heard.size(); ++i) {
            SCOPED_TRACE(expected[i].name);
            EXPECT_STREQ(heard[i].name, expected[i].name);
            // Rendered at exactly that frame of the song...
            EXPECT_EQ(heard[i].songFrame, expected[i].songFrame);
            // ...and handled once it is heard (within one render block).
            EXPECT_GE(heard[i].position, expected[i].position);
            EXPECT_LE(heard[i].position, expected[i].position + 10);
        }
    }
}

TEST(BassFrameEvents, WithoutAnEndHandlerTheEngineStopsItselfAndANewMixPointReplacesTheOld) {
    DeckRig rig;
    TBassFrame frame(DeckIndex::Right, 25000000);
    ASSERT_TRUE(frame.Load(song48k(), QString()));
    int mixes = 0;
    frame.OnMixPoint = [&](TAudioFrame*) { ++mixes; };
    ASSERT_TRUE(frame.SetMixPoint(63000));
    ASSERT_TRUE(frame.SetMixPoint(64000)); // the first one is gone
    frame.SetPosition(62000);
    ASSERT_TRUE(frame.Play());
    rig.renderMs(1500);
    EXPECT_EQ(mixes, 0);
    EXPECT_TRUE(frame.IsPlaying());
    rig.renderMs(2000);
    EXPECT_EQ(mixes, 1);
    EXPECT_EQ(frame.GetState(), FrameState::Stopped);
    EXPECT_FALSE(frame.IsPlaying());

    // ClearSyncs takes all three away.
    frame.SetMixPoint(64000);
    frame.ClearSyncs();
    frame.SetPosition(63000);
    frame.Play();
    rig.renderMs(3000);
    EXPECT_EQ(mixes, 1);
    EXPECT_EQ(frame.GetState(), FrameState::Playing) << "no end event stopped it";
}

TEST(BassFrameEvents, AnEventOfASongUnloadedBeforeItIsHeardIsDropped) {
    // A second of output latency: the mix point is rendered long before it is heard.
    DeckRig rig(2, 1000);
    TBassFrame frame(DeckIndex::Left, 25000000);
    const QString path = song48k();
    ASSERT_TRUE(frame.Load(path, QString()));
    int calls = 0;
    frame.OnMixPoint = [&](TAudioFrame*) { ++calls; };
    frame.OnEndOfSong = [&](TAudioFrame*) { ++calls; };
    ASSERT_TRUE(frame.SetMixPoint(3000)); // the sync sits at 2000 ms
    frame.Play();
    rig.renderMs(2500); // rendered past 2000 ms, heard only up to 1500 ms
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(frame.Stop());
    ASSERT_TRUE(frame.Load(path, QString())); // the same song again: a new generation
    frame.Play();
    rig.renderMs(2000);
    EXPECT_EQ(calls, 0);
}
