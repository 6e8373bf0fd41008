// A source that delivers NaN, infinities and absurd values (a damaged float
// file) next to a good one: what the good one sounds like does not change by a
// single bit, and the damaged one's own output stays finite and bounded.
#include "MixHarness.h"
#include "SampleGuard.h"
#include "WaitFor.h"

#include <QSemaphore>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace MixHarness;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// Every seventh frame is ordinary audio when `withAudio`; the rest is damage.
std::unique_ptr<AudioSource> damagedSource(bool withAudio) {
    return std::make_unique<GeneratedSource>(44100, 10 * 44100, [withAudio](int64_t f, int c) {
        switch ((f + c) % 7) {
        case 0:
            return std::numeric_limits<float>::quiet_NaN();
        case 1:
            return kInf;
        case 2:
            return -kInf;
        case 3:
            return withAudio ? 3.3e38f : kInf;
        case 4:
            return withAudio ? -1e30f : -kInf;
        case 5:
            return -std::numeric_limits<float>::quiet_NaN();
        default:
            return withAudio ? float(0.3 * std::sin(double(f) * 0.07)) : kInf;
        }
    });
}

struct Render {
    std::vector<float> output;
    int64_t underruns = 0;
};

constexpr int64_t kLeadIn = 4800; // the damaged deck plays alone first

// The good deck: a tone through the tempo changer and the equaliser. The
// damaged one, when there, is added to the mixer first, on the same speakers,
// and has reached its volume (which glides) before the good one starts.
Render render(bool damaged, bool damagedWithAudio, double damagedVolume) {
    OfflineRig rig;
    AudioEngine& e = *rig.engine;
    if (damaged) {
        const StreamHandle bad = e.createFromSource(damagedSource(damagedWithAudio));
        e.setVolume(bad, damagedVolume);
        e.setEq(bad, 0, EqBand{125.0f, 18.0f, 6.0f});
        e.play(bad);
    }
    rig.render(kLeadIn);
    StreamOptions tempo;
    tempo.tempo = true;
    const StreamHandle good = e.createFromSource(sine(44100, 10.0, 440.0), tempo);
    e.setTempo(good, 4.0);
    e.setEq(good, 1, EqBand{1000.0f, 12.0f, -6.0f});
    e.play(good);
    rig.render(4 * 48000);
    std::vector<float> out(rig.sink->output().begin() + kLeadIn * 2, rig.sink->output().end());
    return {out, e.underruns(good)};
}

} // namespace

TEST(MixDamagedSource, TheOtherDeckComesOutBitIdentical) {
    const Render clean = render(false, false, 0.0);
    ASSERT_EQ(clean.underruns, 0);
    ASSERT_GT(rmsDb(clean.output), -20.0);
    struct Case {
        const char* label;
        bool withAudio;
        double volume;
    } const cases[] = {
        // Faded out, as the outgoing deck after a crossfade: NaN times zero
        // would still be NaN on the shared bus.
        {"mixed damage at volume 0", true, 0.0},
        // Audible, but nothing in it is a number: it adds exact silence.
        {"nothing but NaN and infinities at full volume", false, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Render mixed = render(true, c.withAudio, c.volume);
        ASSERT_EQ(mixed.output.size(), clean.output.size());
        EXPECT_EQ(std::memcmp(mixed.output.data(), clean.output.data(),
                              clean.output.size() * sizeof(float)),
                  0);
    }
}

TEST(MixDamagedSource, ItsOwnOutputStaysFiniteAndBounded) {
    OfflineRig rig;
    AudioEngine& e = *rig.engine;
    const StreamHandle bad = e.createFromSource(damagedSource(true));
    e.setEq(bad, 0, EqBand{125.0f, 18.0f, 15.0f});
    e.play(bad);
    rig.render(2 * 48000);
    const std::vector<float>& out = rig.sink->output();
    const auto worst = std::max_element(out.begin(), out.end(), [](float a, float b) {
        return !(std::fabs(a) >= std::fabs(b)); // NaN counts as the largest
    });
    ASSERT_NE(worst, out.end());
    EXPECT_TRUE(std::isfinite(*worst));
    // Clipped at the source; the equaliser's boost and the resampler's
    // overshoot come on top.
    EXPECT_LE(std::fabs(*worst), kMaxSampleValue * 16.0f);
    EXPECT_GT(rmsDb(out), -40.0) << "the ordinary audio in it still plays";
}

namespace {

// Opens a gate when a test ends, however it ends, so that a decoder held
// there returns and its feeder can be joined.
struct OpenOnExit {
    QSemaphore& gate;
    ~OpenOnExit() { gate.release(100); }
};

// A decoder that hangs in its first read until the gate opens, and says when
// it is gone.
class HangingSource : public GeneratedSource {
public:
    HangingSource(QSemaphore& gate, QSemaphore& entered, QSemaphore& freed)
        : GeneratedSource(48000, 48000, [](int64_t, int) { return 0.1f; }), m_gate(gate),
          m_entered(entered), m_freed(freed) {}
    ~HangingSource() override { m_freed.release(); }
    int64_t read(float* out, int64_t frames) override {
        m_entered.release();
        m_gate.acquire();
        return GeneratedSource::read(out, frames);
    }

private:
    QSemaphore& m_gate;
    QSemaphore& m_entered;
    QSemaphore& m_freed;
};

} // namespace

TEST(MixDamagedSource, AVoiceWhoseDecoderHangsIsFreedWithoutWaitingForIt) {
    QSemaphore gate, entered, freed;
    auto voice = std::make_unique<Voice>(std::make_unique<HangingSource>(gate, entered, freed),
                                         Voice::Config{});
    const OpenOnExit opener{gate};
    ASSERT_TRUE(entered.tryAcquire(1, 10000)) << "the feeder never read";
    ASSERT_TRUE(WaitFor([&] { return voice->feeder().stuckForMs() > Voice::kAbandonStuckMs; }));
    voice.reset(); // returns at once: a join would wait for the gate for ever
    EXPECT_EQ(freed.available(), 0) << "the stuck decoder is still in its call";
    gate.release(100);
    // The abandoned feeder frees the decoder on its own thread once the call returns.
    EXPECT_TRUE(freed.tryAcquire(1, 10000));
}

TEST(MixDamagedSource, OnARealTimeOutputAStalledDecoderEndsItsSongAfterThreeSecondsOfOutput) {
    QSemaphore gate; // outlives the engine, whose feeder may still be using it
    auto owned = std::make_unique<MemorySink>();
    MemorySink* sink = owned.get();
    AudioEngine e(std::move(owned)); // real time: renders never wait for the feeder
    ASSERT_TRUE(e.start());
    const OpenOnExit opener{gate};
    // The first block decodes; the second read hangs until the test ends.
    auto source = std::make_unique<GeneratedSource>(48000, 30 * 48000, [&](int64_t f, int) {
        if (f == kFeedBlockFrames) {
            gate.acquire();
            gate.release();
        }
        return 0.25f;
    });
    const StreamHandle s = e.createFromSource(std::move(source));
    int ends = 0;
    int64_t endFrame = -1;
    e.setSync(s, SyncKind::End, 0, [&] {
        ++ends;
        endFrame = e.eventFrame();
    });
    ASSERT_TRUE(e.preBuffer(s, 10000));
    e.play(s);
    sink->render(2 * 48000, [&] { e.deliverEvents(); });
    EXPECT_EQ(ends, 0) << "two seconds of nothing is not yet a stall";
    EXPECT_TRUE(e.isPlaying(s));
    sink->render(2 * 48000, [&] { e.deliverEvents(); });
    EXPECT_EQ(ends, 1);
    EXPECT_GE(endFrame, int64_t(Voice::kStallSeconds) * 48000);
    EXPECT_LE(endFrame, kFeedBlockFrames + int64_t(Voice::kStallSeconds) * 48000 + 480);
    EXPECT_EQ(e.state(s), StreamState::Stopped);
    EXPECT_TRUE(e.decodingFailed(s));
}
