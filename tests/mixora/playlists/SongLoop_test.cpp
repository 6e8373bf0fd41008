// Long commands run a step per turn of the event loop: Escape stops them between steps, a fade
// holds them, and each ends exactly once.
#include "WaitFor.h"
#include "uSongLoop.h"

#include <gtest/gtest.h>

TEST(SongLoop, RunsStepsUntilDoneOrStoppedAndHoldsWhileAFadeRuns) {
    TSongLoop loop;
    int steps = 0;
    QList<bool> ends;
    ASSERT_TRUE(loop.Start([&] { return ++steps < 5; }, [&](bool stopped) { ends << stopped; }));
    EXPECT_FALSE(loop.Start([] { return false; })) << "one command at a time";
    EXPECT_EQ(steps, 0) << "nothing runs before the window's next turn";
    ASSERT_TRUE(WaitFor([&] { return !loop.Running(); }));
    EXPECT_EQ(steps, 5);
    EXPECT_EQ(ends, QList<bool>{false});

    // Escape after the third step: no fourth.
    steps = 0;
    loop.Start(
        [&] {
            if (++steps == 3)
                loop.Stop();
            return true;
        },
        [&](bool stopped) { ends << stopped; });
    ASSERT_TRUE(WaitFor([&] { return !loop.Running(); }));
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(ends, (QList<bool>{false, true}));

    // A fade holds the steps until it ends.
    bool fading = true;
    int held = 0;
    loop.Hold = [&] {
        if (fading)
            ++held;
        return fading;
    };
    steps = 0;
    loop.Start([&] { return ++steps < 2; });
    ASSERT_TRUE(WaitFor([&] { return held >= 3; }));
    EXPECT_EQ(steps, 0);
    fading = false;
    ASSERT_TRUE(WaitFor([&] { return !loop.Running(); }));
    EXPECT_EQ(steps, 2);
}
