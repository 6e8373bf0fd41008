// The deck engine's load starts the song's peaks: computed when no peak file
// is there (and written with "StaticPeaks"), read when one is, dropped at the
// unload; an automatic search holds the peak step, whose reader it shares.
#include "BassFrameRig.h"
#include "WaitFor.h"
#include "uBassFrame.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace AudioFixtures;

namespace {

// Silence, a loud tone from 3 s to 6 s, silence to 8 s.
PcmSignal song() {
    PcmSignal s = silence(3.0);
    s.append(tone(3.0, 440.0, 0.8));
    return s.append(silence(2.0));
}

} // namespace

TEST(BassFramePeaks, LoadComputesThenReadsThePeakFile) {
    DeckRig rig;
    const QString path = wavFixture("deck-peakfile", song);
    const QString peakFile = rig.folder.file("Peaks/{P}.PEAK");
    TBassFrame frame(DeckIndex::Left, 25000000);
    frame.SetStaticPeaks(true);
    PeakLoader& peaks = frame.GetPeakFile();
    std::vector<bool> done;
    int saved = 0;
    QObject::connect(&peaks, &PeakLoader::peaksDone, [&](bool ok) { done.push_back(ok); });
    QObject::connect(&peaks, &PeakLoader::peaksSaved, [&](bool ok) { saved += ok; });

    ASSERT_TRUE(frame.Load(path, peakFile));
    EXPECT_EQ(frame.PeakFileName(), peakFile);
    EXPECT_TRUE(peaks.isComputing());
    // An automatic search holds the step and gives it back.
    EXPECT_NEAR(frame.GetAutoCue(500), 3000, 2);
    EXPECT_FALSE(peaks.isHeld());
    ASSERT_TRUE(WaitFor([&] { return done.size() == 1 && saved == 1; }));
    EXPECT_TRUE(done[0]);
    const auto computed = peaks.peaks();
    const PeakScale scale = PeakScale::of(*computed, 44100);
    EXPECT_EQ(computed->Peaks()[scale.msToPeak(1000)], TPeakItem{});
    EXPECT_GT(computed->Peaks()[scale.msToPeak(4500)].Max, 20000);

    ASSERT_TRUE(frame.Load(path, peakFile));
    ASSERT_TRUE(WaitFor([&] { return done.size() == 2; }));
    EXPECT_TRUE(done[1]);
    EXPECT_FALSE(peaks.isComputing());
    EXPECT_EQ(peaks.peaks()->Peaks(), computed->Peaks());

    // No peak file name: nothing is computed or kept; an unload ends what runs.
    ASSERT_TRUE(frame.Load(path, QString()));
    EXPECT_FALSE(peaks.isComputing());
    EXPECT_FALSE(peaks.peaks());
    QFile::remove(peakFile);
    ASSERT_TRUE(frame.Load(path, peakFile));
    EXPECT_TRUE(peaks.isComputing());
    frame.Unload();
    EXPECT_FALSE(peaks.isComputing());
    EXPECT_EQ(done.back(), false);
    EXPECT_EQ(done.size(), 3u);
}
