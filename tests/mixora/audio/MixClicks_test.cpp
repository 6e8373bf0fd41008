// Nothing a deck does to a playing song may click: every change is checked on
// a sine by the largest step between neighbouring output samples, which a
// click (a jump in the waveform) exceeds by far.
#include "AudioFixtures.h"
#include "MixHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace MixHarness;

namespace {

struct ClickCase {
    const char* name;
    bool tempo;
    double speed; // the fastest the sine plays during the case, against normal
    double level; // the loudest it gets, against the song
    std::function<void(AudioEngine&, StreamHandle)> change;
};

} // namespace

TEST(MixClicks, ChangesWhilePlayingNeverJumpTheWaveform) {
    const double amplitude = 0.5, hz = 1000.0;
    const ClickCase cases[] = {
        {"pause", false, 1.0, 1.0, [](AudioEngine& e, StreamHandle s) { e.pause(s); }},
        {"stop", false, 1.0, 1.0, [](AudioEngine& e, StreamHandle s) { e.stop(s); }},
        {"seek", false, 1.0, 1.0,
         [](AudioEngine& e, StreamHandle s) { e.setPosition(s, 100000 + 17); }},
        {"volume to 0 at once", false, 1.0, 1.0,
         [](AudioEngine& e, StreamHandle s) { e.setVolume(s, 0.0); }},
        {"volume to 2 at once", false, 1.0, 2.0,
         [](AudioEngine& e, StreamHandle s) { e.setVolume(s, 2.0); }},
        {"pan hard right at once", false, 1.0, 1.0,
         [](AudioEngine& e, StreamHandle s) { e.setPan(s, 100); }},
        {"gain effect doubled", false, 1.0, 2.0,
         [](AudioEngine& e, StreamHandle s) { e.setGain(s, 2.0f, 2.0f); }},
        {"kill the band of the tone", false, 1.0, 1.0,
         [](AudioEngine& e, StreamHandle s) {
             e.setEq(s, 1, EqBand{1000.0f, 18.0f, -15.0f});
         }},
        {"rate slide up 50 %", false, 1.5, 1.0,
         [](AudioEngine& e, StreamHandle s) { e.setRate(s, 72000, 500); }},
        {"rate steps of a brake", false, 1.0, 1.0,
         [](AudioEngine& e, StreamHandle s) { e.setRate(s, 47520); }},
        {"tempo +8 %", true, 1.0, 1.0, [](AudioEngine& e, StreamHandle s) { e.setTempo(s, 8.0); }},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        OfflineRig rig;
        StreamOptions options;
        options.tempo = c.tempo;
        const StreamHandle s =
            rig.engine->createFromSource(sine(48000, 10.0, hz, amplitude), options);
        rig.engine->play(s);
        rig.render(24012); // the change lands on a peak of the sine
        c.change(*rig.engine, s);
        rig.render(48000);
        // Steepest slope of the sine itself, plus what a 4 ms ramp adds.
        const double natural = 2.0 * M_PI * hz * c.speed / 48000.0 * amplitude * c.level;
        const double bound = natural * 1.05 + amplitude * c.level / Voice::kRampFrames;
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LT(largestStep(channel(rig.sink->output(), 2, ch)), bound) << "channel " << ch;
    }
}

TEST(MixClicks, ABrakeSlowingEvery10MsStaysSmooth) {
    OfflineRig rig;
    const StreamHandle s = rig.engine->createFromSource(sine(48000, 10.0, 1000.0, 0.5));
    rig.engine->play(s);
    rig.render(4800);
    // A short brake: the rate drops by base / 100 every 10 ms.
    for (int rate = 48000; rate >= 480; rate -= 480) {
        rig.engine->setRate(s, rate);
        rig.render(480);
    }
    rig.engine->pause(s);
    rig.render(4800);
    EXPECT_LT(largestStep(channel(rig.sink->output(), 2, 0)),
              2.0 * M_PI * 1000.0 / 48000.0 * 0.5 * 1.05);
}
