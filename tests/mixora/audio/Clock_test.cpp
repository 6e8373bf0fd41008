// The audio clock and its timers: simulated time driven by the offline output,
// and real time on the event loop.
#include "AudioClock.h"
#include "OfflineSink.h"

#include <QEventLoop>
#include <QStringList>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct CountingRenderer : AudioRenderer {
    int64_t frames = 0;
    void render(float* out, int n, int channels) override {
        std::fill_n(out, size_t(n) * channels, 0.0f);
        frames += n;
    }
};

} // namespace

TEST(ClockTest, TenMsTimerFiresHundredTimesPerRenderedSecondInStepWithTheFrames) {
    AudioClock clock(AudioClock::Mode::Simulated, 48000);
    OfflineSink sink(QString(), 2);
    ASSERT_TRUE(sink.setClock(&clock));
    sink.setBlockFrames(1024); // not a multiple of 480: blocks must be cut at the ticks
    CountingRenderer renderer;
    ASSERT_TRUE(sink.start(&renderer));

    struct Tick {
        int64_t clockFrame, sinkFrames, renderedFrames, ms;
    };
    std::vector<Tick> ticks;
    ClockTimer timer(clock, [&] {
        ticks.push_back({clock.nowFrames(), sink.framesRendered(), renderer.frames, clock.nowMs()});
    });
    timer.start(10);
    ASSERT_TRUE(sink.renderFor(1000));

    ASSERT_EQ(ticks.size(), 100u);
    for (size_t i = 0; i < ticks.size(); ++i) {
        const int64_t due = int64_t(i + 1) * 480;
        EXPECT_EQ(ticks[i].clockFrame, due) << i;
        EXPECT_EQ(ticks[i].sinkFrames, due) << i;
        EXPECT_EQ(ticks[i].renderedFrames, due) << i;
        EXPECT_EQ(ticks[i].ms, int64_t(i + 1) * 10) << i;
    }
    EXPECT_EQ(sink.framesRendered(), 48000);
    EXPECT_EQ(clock.nowFrames(), 48000);
}

TEST(ClockTest, TimersFireInDueOrderAndSameFrameInStartOrder) {
    AudioClock clock(AudioClock::Mode::Simulated, 48000);
    QStringList log;
    ClockTimer a(clock, [&] { log << QStringLiteral("%1a").arg(clock.nowMs()); });
    ClockTimer b(clock, [&] { log << QStringLiteral("%1b").arg(clock.nowMs()); });
    ClockTimer c(clock, [&] { log << QStringLiteral("%1c").arg(clock.nowMs()); });
    a.start(10);
    b.start(25);
    c.start(10);
    clock.advanceByMs(50);
    EXPECT_EQ(log.join(' '), "10a 10c 20a 20c 25b 30a 30c 40a 40c 50a 50b 50c");
    EXPECT_EQ(clock.nowMs(), 50);
}

TEST(ClockTest, TimerStoppedOrChangedInsideACallbackDoesNotFireAgain) {
    AudioClock clock(AudioClock::Mode::Simulated, 48000);
    QStringList log;
    auto note = [&](const char* name) {
        log << QStringLiteral("%1%2").arg(clock.nowMs()).arg(name);
    };

    // `self` stops itself on its second tick.
    ClockTimer self(clock);
    int selfTicks = 0;
    self.setCallback([&] {
        note("s");
        if (++selfTicks == 2)
            self.stop();
    });
    // `killer` is due on the same frame as `victim` but started first, so it
    // runs first and stops it: the victim must not fire on that frame.
    ClockTimer killer(clock);
    ClockTimer victim(clock, [&] { note("v"); });
    killer.setSingleShot(true);
    killer.setCallback([&] {
        note("k");
        victim.stop();
    });
    // `once` is a single shot; `restarted` restarts itself with a longer
    // interval, counted from the moment of the restart.
    ClockTimer once(clock, [&] { note("o"); });
    once.setSingleShot(true);
    ClockTimer restarted(clock);
    restarted.setCallback([&] {
        note("r");
        restarted.start(25);
    });
    // `doomed` is deleted by the callback of `deleter`, due earlier.
    auto doomed = std::make_unique<ClockTimer>(clock, [&] { note("d"); });
    ClockTimer deleter(clock);
    deleter.setSingleShot(true);
    deleter.setCallback([&] {
        note("x");
        doomed.reset();
    });

    self.start(10);
    killer.start(20);
    victim.start(10);
    once.start(15);
    restarted.start(7);
    deleter.start(12);
    doomed->start(13);
    clock.advanceByMs(60);

    EXPECT_EQ(log.join(' '), "7r 10s 10v 12x 15o 20s 20k 32r 57r");
    EXPECT_FALSE(self.isActive());
    EXPECT_FALSE(victim.isActive());
    EXPECT_FALSE(once.isActive());
    EXPECT_TRUE(restarted.isActive());
    EXPECT_EQ(clock.nextDueFrame(), clock.framesForMs(82));
}

TEST(ClockTest, SimulatedTimeOnlyMovesForwardAndIdleClockHasNoDueFrame) {
    AudioClock clock(AudioClock::Mode::Simulated, 44100);
    EXPECT_EQ(clock.nextDueFrame(), std::numeric_limits<int64_t>::max());
    clock.advanceTo(44100 * 3 / 2);
    EXPECT_EQ(clock.nowMs(), 1500);
    clock.advanceTo(100);
    EXPECT_EQ(clock.nowFrames(), 44100 * 3 / 2);

    // At 44.1 kHz a 10 ms tick is 441 frames; 7 ms is 308.7, so its ticks are
    // placed from the start on, never by adding a rounded step.
    int ticks = 0;
    std::vector<int64_t> at;
    ClockTimer t(clock, [&] {
        ++ticks;
        at.push_back(clock.nowFrames());
    });
    t.start(7);
    clock.advanceByMs(700);
    EXPECT_EQ(ticks, 100);
    EXPECT_EQ(at.back() - at.front(), clock.framesForMs(693));
}

TEST(ClockTest, OfflineOutputStoppedByATimerEndsTheRenderThere) {
    AudioClock clock(AudioClock::Mode::Simulated, 48000);
    OfflineSink sink(QString(), 2);
    ASSERT_TRUE(sink.setClock(&clock));
    CountingRenderer renderer;
    ASSERT_TRUE(sink.start(&renderer));
    ClockTimer end(clock, [&] { sink.stop(); });
    end.setSingleShot(true);
    end.start(250);
    EXPECT_TRUE(sink.renderFor(1000));
    EXPECT_EQ(sink.framesRendered(), 12000);
    EXPECT_EQ(renderer.frames, 12000);
    EXPECT_FALSE(sink.isRunning());
    EXPECT_FALSE(sink.renderFor(10));
}

TEST(ClockTest, OfflineOutputTakesOnlyASimulatedClockOfItsRate) {
    OfflineSink sink(QString(), 2, OfflineSink::Format::Float32, 48000);
    AudioClock real(AudioClock::Mode::RealTime, 48000);
    AudioClock other(AudioClock::Mode::Simulated, 44100);
    EXPECT_FALSE(sink.setClock(&real));
    EXPECT_FALSE(sink.setClock(&other));
}

TEST(ClockTest, RealTimeTimerRunsOnTheEventLoop) {
    AudioClock clock(AudioClock::Mode::RealTime);
    const int64_t before = clock.nowMs();
    int ticks = 0;
    QEventLoop loop;
    ClockTimer timer(clock, [&] {
        if (++ticks == 3)
            loop.quit();
    });
    timer.start(5);
    EXPECT_TRUE(timer.isActive());
    QTimer::singleShot(5000, &loop, &QEventLoop::quit); // a guard, not a measurement
    loop.exec();
    timer.stop();
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(timer.isActive());
    // Three 5 ms ticks took at least 15 ms of the monotonic clock.
    EXPECT_GE(clock.nowMs() - before, 15);
}
