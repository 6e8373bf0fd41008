// The monitor stream (the same audio as the main channel on the monitor
// speaker pair, in step through pitch, tempo and seeks, offset only by the
// monitor offsets) and the cue editor's preview stream.
#include "BassFrameRig.h"
#include "uBassFrame.h"
#include "uDeckDevice.h"

#include <gtest/gtest.h>

using namespace AudioFixtures;

namespace {

QString programme48k() {
    return wavFixture("deck-monitor-programme", [] { return programme(8.0, 48000); });
}

// Largest difference between the front pair at frames [from, to) and the
// rear pair `lead` frames earlier in the output (the rear plays ahead).
float frontRearDifference(const DeckRig& rig, int64_t from, int64_t to, int64_t lead = 0) {
    float worst = 0.0f;
    for (int64_t f = from; f < to; ++f)
        for (int c = 0; c < 2; ++c)
            worst = std::max(worst, std::abs(rig.sink->at(f + lead, c) - rig.sink->at(f, 2 + c)));
    return worst;
}

double level(const DeckRig& rig, int channel, int64_t from, int64_t to) {
    return MixHarness::rmsDb(rig.channel(channel, from, to));
}

// A deck playing on the front pair with its monitor on the rear pair.
void setUpMonitor(TBassFrame& frame) {
    frame.SetMainSpeaker(1);
    frame.SetMonitorSpeaker(2);
    frame.CheckSpeakers(true);
    frame.SetVolume(1.0);
}

} // namespace

TEST(BassFrameMonitor, TheMonitorPlaysTheMainChannelsAudioThroughPitchTempoAndSeeks) {
    for (const bool tempo : {false, true}) {
        SCOPED_TRACE(tempo ? "tempo mode" : "rate mode");
        DeckRig rig(4);
        TBassFrame frame(DeckIndex::Left, 25000000);
        setUpMonitor(frame);
        frame.SetTempoMode(tempo);
        frame.SetPitch(4.0); // before the load: both streams must get it
        ASSERT_TRUE(frame.Load(programme48k(), QString()));
        ASSERT_NE(frame.MonitorStream(), 0u);
        for (const StreamHandle h : {frame.MainChannel(), frame.MonitorStream()}) {
            EXPECT_EQ(rig.engine->tempo(h), tempo ? 4.0 : 0.0);
            EXPECT_EQ(rig.engine->rate(h), tempo ? 48000 : TBassFrame::RateForPitch(48000, 4.0));
        }
        frame.SetMonitorVolume(1.0);
        EXPECT_DOUBLE_EQ(frame.GetMonitorVolume(), 1.0);
        frame.SetPosition(1500);
        ASSERT_TRUE(frame.Play());
        int64_t from = rig.frames();
        rig.renderMs(1000);
        EXPECT_GT(level(rig, 0, from, rig.frames()), -30.0);
        EXPECT_EQ(frontRearDifference(rig, from, rig.frames()), 0.0f);

        frame.SetPitchSlide(250);
        frame.SetPitch(-6.0);
        frame.SetPosition(4000);
        from = rig.frames();
        rig.renderMs(1000);
        EXPECT_EQ(frontRearDifference(rig, from, rig.frames()), 0.0f);

        // Pause and play move both, on the same frame.
        frame.Pause();
        rig.renderMs(100);
        frame.Play();
        from = rig.frames();
        rig.renderMs(500);
        EXPECT_EQ(frontRearDifference(rig, from - 4800, rig.frames()), 0.0f);

        // The monitor's own volume, and the main channel's pan stays off it.
        frame.SetMonitorVolume(0.5);
        frame.SetPan(-100);
        rig.renderMs(100);
        from = rig.frames();
        rig.renderMs(500);
        EXPECT_NEAR(level(rig, 2, from, rig.frames()) - level(rig, 0, from, rig.frames()),
                    20 * std::log10(0.5), 0.01);
        EXPECT_LT(level(rig, 1, from, rig.frames()), -100.0);
        EXPECT_GT(level(rig, 3, from, rig.frames()), -40.0);
    }
}

TEST(BassFrameMonitor, StartAndResyncOffsetsPutTheMonitorAheadByTheirTime) {
    DeckRig rig(4);
    TBassFrame frame(DeckIndex::Right, 25000000);
    setUpMonitor(frame);
    frame.SetMonitorStartOffsetMs(50);
    frame.SetMonitorResyncOffsetMs(20);
    ASSERT_TRUE(frame.Load(programme48k(), QString()));
    frame.SetMonitorVolume(1.0);
    frame.SetPosition(2000);
    frame.Play();
    rig.renderMs(100);
    int64_t from = rig.frames();
    rig.renderMs(500);
    // 50 ms of a 48 kHz song: the rear plays what the front plays 2400 frames later.
    EXPECT_EQ(frontRearDifference(rig, from, rig.frames() - 2400, 2400), 0.0f);
    EXPECT_GT(frontRearDifference(rig, from, rig.frames()), 0.01f);

    frame.ResyncMonitor();
    rig.renderMs(100);
    from = rig.frames();
    rig.renderMs(500);
    EXPECT_EQ(frontRearDifference(rig, from, rig.frames() - 960, 960), 0.0f);

    frame.SetMonitorResyncOffsetMs(0);
    frame.ResyncMonitor();
    rig.renderMs(100);
    from = rig.frames();
    rig.renderMs(500);
    EXPECT_EQ(frontRearDifference(rig, from, rig.frames()), 0.0f);
}

// A load that starts at the cue sounds as a load at 0 followed by a seek to the cue, on both
// streams; only the first seek there after the load is spared, a later one seeks.
TEST(BassFrameMonitor, ALoadStartedAtTheCueSoundsAsALoadThenASeekThere) {
    const auto render = [](bool loadAtCue) {
        DeckRig rig(4);
        TBassFrame frame(DeckIndex::Left, 25000000);
        setUpMonitor(frame);
        frame.SetMonitorStartOffsetMs(50);
        if (loadAtCue)
            frame.SetLoadStart(2000);
        EXPECT_TRUE(frame.Load(programme48k(), QString()));
        EXPECT_EQ(frame.GetPosition(), loadAtCue ? 2000 : 0);
        frame.SetMonitorVolume(1.0);
        frame.SetPosition(2000);
        frame.Play();
        rig.renderMs(400);
        frame.Pause();
        frame.SetPosition(2000);
        frame.Play();
        rig.renderMs(400);
        std::vector<std::vector<float>> out;
        for (int c = 0; c < 4; ++c)
            out.push_back(rig.channel(c, 0, rig.frames()));
        // The start is the next load's no more.
        frame.Stop();
        EXPECT_TRUE(frame.Load(programme48k(), QString()));
        EXPECT_EQ(frame.GetPosition(), 0);
        return out;
    };
    const auto atCue = render(true);
    EXPECT_GT(MixHarness::rmsDb(atCue[0]), -40.0);
    EXPECT_EQ(atCue, render(false));
}

TEST(BassFrameMonitor, WithoutAMonitorPairThereIsNoMonitorAndItsVolumeIsNotKept) {
    DeckRig rig(2);
    TBassFrame frame(DeckIndex::Left, 25000000);
    frame.SetMainSpeaker(1);
    frame.SetMonitorSpeaker(2);
    frame.CheckSpeakers(true); // a two-speaker device: no pairs at all
    EXPECT_EQ(frame.MainSpeaker(), 0);
    EXPECT_EQ(frame.MonitorSpeaker(), 0);
    ASSERT_TRUE(frame.Load(programme48k(), QString()));
    EXPECT_EQ(frame.MonitorStream(), 0u);
    frame.SetMonitorVolume(0.7);
    EXPECT_DOUBLE_EQ(frame.GetMonitorVolume(), 0.0);
    frame.ResyncMonitor(); // nothing to do, nothing breaks
    EXPECT_NE(frame.PreviewStream(), 0u);
}

TEST(BassFrameMonitor, ThePreviewPlaysOnItsOwnOnTheMonitorPairAndLoops) {
    DeckRig rig(4);
    TBassFrame frame(DeckIndex::Left, 25000000);
    setUpMonitor(frame);
    EXPECT_FALSE(frame.PreviewPlay()) << "nothing loaded";
    ASSERT_TRUE(frame.Load(programme48k(), QString()));
    EXPECT_EQ(frame.GetPreviewState(), PreviewState::Ready);

    frame.SetPreviewPosition(3000);
    EXPECT_EQ(frame.GetPreviewPosition(), 3000);
    ASSERT_TRUE(frame.PreviewPlay());
    EXPECT_EQ(frame.GetPreviewState(), PreviewState::Playing);
    const int64_t from = rig.frames();
    rig.renderMs(500);
    EXPECT_EQ(frame.GetState(), FrameState::Stopped) << "the main channel is not touched";
    EXPECT_EQ(frame.GetPosition(), 0);
    EXPECT_LT(level(rig, 0, from, rig.frames()), -120.0);
    EXPECT_GT(level(rig, 2, from + 4800, rig.frames()), -30.0);
    EXPECT_NEAR(frame.GetPreviewPosition(), 3500, 1);

    ASSERT_TRUE(frame.PreviewPause());
    EXPECT_EQ(frame.GetPreviewState(), PreviewState::Paused);
    rig.renderMs(200);
    EXPECT_NEAR(frame.GetPreviewPosition(), 3500, 5);

    // Past the end it starts again at the top.
    frame.SetPreviewPosition(frame.Length() - 100);
    ASSERT_TRUE(frame.PreviewPlay());
    rig.renderMs(300);
    EXPECT_NEAR(frame.GetPreviewPosition(), 200, 5);
    frame.Unload();
    EXPECT_EQ(frame.GetPreviewState(), PreviewState::None);
    EXPECT_EQ(frame.GetPreviewPosition(), 0);
}
