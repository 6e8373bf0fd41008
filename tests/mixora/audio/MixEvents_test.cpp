// Timed events: the exact frame they fire at, when they are heard, and that a
// removed sync or a freed stream is never called.
#include "AudioClock.h"
#include "MixHarness.h"
#include "OfflineSink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace MixHarness;

namespace {

struct Fired {
    std::string name;
    int64_t frame; // engine->eventFrame() in the handler
    int64_t heard; // engine->heardFrame() when called
};

} // namespace

TEST(MixEvents, APositionSyncFiresOnTheFrameThatPlaysItsSourceFrame) {
    struct Case {
        const char* name;
        int rate;
        int64_t syncFrame;
        int64_t expectedOffset; // output frames from the start of play
    };
    const Case cases[] = {
        {"song at the output rate", 48000, 100003, 100003},
        // 44.1 kHz read at 147/160 of a frame per output frame: the first
        // output frame at or past 100003 is ceil(100003 * 160 / 147).
        {"song resampled", 44100, 100003, 108847},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OfflineRig rig;
        const StreamHandle s = rig.engine->createFromSource(ramp(c.rate, 10 * c.rate));
        std::vector<Fired> fired;
        ASSERT_NE(
            rig.engine->setSync(
                s, SyncKind::Position, c.syncFrame,
                [&] {
                    fired.push_back({"mix", rig.engine->eventFrame(), rig.engine->heardFrame()});
                }),
            0u);
        rig.render(777); // start at an odd frame
        rig.engine->play(s);
        rig.render(c.expectedOffset - 1000);
        EXPECT_TRUE(fired.empty()) << "too early";
        rig.render(4800);
        ASSERT_EQ(fired.size(), 1u);
        EXPECT_EQ(fired[0].frame, 777 + c.expectedOffset);
        if (c.rate == 48000) {
            EXPECT_EQ(rig.sink->at(fired[0].frame, 0), rampValue(c.syncFrame));
        }
        rig.render(48000);
        EXPECT_EQ(fired.size(), 1u) << "one-shot";
    }
}

TEST(MixEvents, EventsAreHeardAfterTheLatencyMixTimeEventsAtOnce) {
    OfflineRig rig(2, 200); // 200 ms: 9600 frames between rendering and hearing
    const StreamHandle s = rig.engine->createFromSource(ramp(48000, 3 * 48000));
    std::vector<Fired> fired;
    auto record = [&](const char* name) {
        return [&, name] {
            fired.push_back({name, rig.engine->eventFrame(), rig.engine->heardFrame()});
        };
    };
    rig.engine->setSync(s, SyncKind::Position, 48000, record("mix"));
    rig.engine->setSync(s, SyncKind::MixTime, 48000, record("mixtime"));
    rig.engine->setSync(s, SyncKind::Position, 24000, record("warning"));
    rig.engine->setSync(s, SyncKind::End, 0, record("end"));
    rig.engine->play(s);
    rig.render(4 * 48000);

    ASSERT_EQ(fired.size(), 4u);
    EXPECT_EQ(fired[0].name, "warning");
    EXPECT_EQ(fired[1].name, "mixtime");
    EXPECT_EQ(fired[2].name, "mix");
    EXPECT_EQ(fired[3].name, "end");
    EXPECT_EQ(fired[1].frame, 48000);
    EXPECT_EQ(fired[2].frame, 48000);
    EXPECT_EQ(fired[3].frame, 3 * 48000) << "the first frame after the song";
    // Heard ones wait until their frame is heard, and no longer than a block;
    // the mixing-time one is delivered right after its block is rendered.
    for (const Fired& f : {fired[0], fired[2], fired[3]}) {
        EXPECT_GE(f.heard, f.frame) << f.name;
        EXPECT_LT(f.heard, f.frame + 480) << f.name;
    }
    EXPECT_LE(fired[1].heard + 9600, fired[1].frame + 480);
}

TEST(MixEvents, SeekingPastASyncSkipsItSeekingBackBeforeItFiresIt) {
    OfflineRig rig;
    const StreamHandle s = rig.engine->createFromSource(ramp(48000, 10 * 48000));
    int calls = 0;
    int atTarget = 0;
    rig.engine->setSync(s, SyncKind::Position, 50000, [&] { ++calls; });
    rig.engine->setSync(s, SyncKind::Position, 200000, [&] { ++atTarget; });
    rig.engine->play(s);
    rig.render(4800);
    rig.engine->setPosition(s, 100000); // jumps over 50000
    rig.render(48000);
    EXPECT_EQ(calls, 0);
    rig.engine->setPosition(s, 40000);
    rig.render(48000);
    EXPECT_EQ(calls, 1);
    // A sync exactly at the frame sought fires when that frame plays.
    rig.engine->setPosition(s, 200000);
    rig.render(4800);
    EXPECT_EQ(atTarget, 1);
}

TEST(MixEvents, RemovedSyncsAndFreedStreamsAreNeverCalledEvenWhenAlreadyFired) {
    // A second of latency keeps fired events waiting to be heard.
    OfflineRig rig(2, 1000);
    std::vector<std::string> calls;
    auto record = [&](const char* name) { return [&calls, name] { calls.push_back(name); }; };

    const StreamHandle a = rig.engine->createFromSource(ramp(48000, 10 * 48000));
    const StreamHandle b = rig.engine->createFromSource(ramp(48000, 10 * 48000));
    const SyncHandle removed = rig.engine->setSync(a, SyncKind::Position, 4800, record("removed"));
    rig.engine->setSync(a, SyncKind::End, 0, record("end of freed"));
    rig.engine->setSync(b, SyncKind::Position, 4800, record("freed stream"));
    rig.engine->play(a);
    rig.engine->play(b);
    rig.render(9600); // both syncs have fired but are not heard yet
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(rig.engine->removeSync(a, removed));
    EXPECT_FALSE(rig.engine->removeSync(a, removed));
    EXPECT_TRUE(rig.engine->freeStream(b));

    // The song reloaded: a new stream with the same kind of sync.
    const StreamHandle reloaded = rig.engine->createFromSource(ramp(48000, 10 * 48000));
    EXPECT_NE(reloaded, b) << "handles are never reused";
    rig.engine->setSync(reloaded, SyncKind::Position, 4800, record("reloaded"));
    rig.engine->play(reloaded);
    rig.render(3 * 48000);
    EXPECT_EQ(calls, std::vector<std::string>{"reloaded"});

    // Freeing a stream whose end is pending also silences that.
    rig.engine->setPosition(a, 10 * 48000 - 100);
    rig.render(4800);
    rig.engine->freeStream(a);
    rig.render(3 * 48000);
    EXPECT_EQ(calls, std::vector<std::string>{"reloaded"});
}

TEST(MixEvents, AHandlerRemovingAnotherDueSyncStopsThatCall) {
    OfflineRig rig;
    const StreamHandle s = rig.engine->createFromSource(ramp(48000, 10 * 48000));
    std::vector<std::string> calls;
    SyncHandle second = 0;
    rig.engine->setSync(s, SyncKind::Position, 1000, [&] {
        calls.push_back("first");
        rig.engine->removeSync(s, second);
    });
    second = rig.engine->setSync(s, SyncKind::Position, 1000, [&] { calls.push_back("second"); });
    rig.engine->play(s);
    rig.render(4800);
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
}

TEST(MixEvents, AHandlerMayFreeItsOwnStream) {
    OfflineRig rig;
    const StreamHandle s = rig.engine->createFromSource(ramp(48000, 48000));
    int calls = 0;
    rig.engine->setSync(s, SyncKind::End, 0, [&] {
        ++calls;
        rig.engine->freeStream(s);
    });
    rig.engine->play(s);
    rig.render(2 * 48000);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(rig.engine->exists(s));
}

TEST(MixEvents, OnTheOfflineOutputsClockEventsArriveByThemselves) {
    // The offline output drives a simulated clock; the engine polls on it, so
    // a whole render delivers its events at fixed points of simulated time.
    AudioClock clock(AudioClock::Mode::Simulated);
    auto owned = std::make_unique<OfflineSink>(QString());
    OfflineSink* sink = owned.get();
    ASSERT_TRUE(sink->setClock(&clock));
    AudioEngine::Options options;
    options.offline = true;
    options.clock = &clock;
    AudioEngine e(std::move(owned), options);
    ASSERT_TRUE(e.start());
    const StreamHandle s = e.createFromSource(ramp(44100, 5 * 44100));
    std::vector<Fired> fired;
    e.setSync(s, SyncKind::Position, 44100, [&] {
        fired.push_back({"mix", e.eventFrame(), clock.nowFrames()});
    });
    e.play(s);
    ASSERT_TRUE(sink->renderFrames(2 * 48000));
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].frame, 48000);
    EXPECT_GT(fired[0].heard, 48000) << "after its frame was rendered";
    EXPECT_LE(fired[0].heard, 48000 + 240) << "at the next 5 ms poll";
}
