// A song whose decoder stops delivering in the middle (it hangs, or it fails):
// the deck treats it as the end of the song, a few seconds (of output) later
// for a hang, logs why, and the end event lets the other deck take over, so a
// stuck file never means dead air.
#include "BassFrameRig.h"
#include "uBassFrame.h"

#include <QSemaphore>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <new>

namespace {

constexpr int kRate = 48000;
constexpr int64_t kStallFrame = 2 * kRate; // the decoder hangs when it gets here

// A 0.25 sine whose decoder, once it reaches kStallFrame, waits for the gate
// or (`fails`) throws.
class GatedSource : public MixHarness::GeneratedSource {
public:
    GatedSource(QSemaphore& gate, bool fails)
        : GeneratedSource(kRate, 20 * kRate,
                          [](int64_t f, int) { return float(0.25 * std::sin(f * 0.05)); }),
          m_gate(gate), m_fails(fails) {}
    int64_t read(float* out, int64_t frames) override {
        if (position() + frames > kStallFrame && position() < kStallFrame) {
            if (m_fails)
                throw std::bad_alloc();
            m_gate.acquire();
            m_gate.release();
        }
        return GeneratedSource::read(out, frames);
    }

private:
    QSemaphore& m_gate;
    const bool m_fails;
};

// Opens the gate when the test ends, however it ends, so the stuck decoder
// returns and its thread can be joined; the real decoders are back as well.
struct GateOpener {
    QSemaphore& gate;
    ~GateOpener() {
        setAudioFileOpener({});
        gate.release();
    }
};

} // namespace

TEST(BassFrameStall, AStalledOrFailingDecoderEndsTheSongAndTheOtherDeckTakesOver) {
    // The feeder works in blocks: the audio ends with the last whole block
    // before the stall frame.
    const int64_t lastBlock = kStallFrame / kFeedBlockFrames * kFeedBlockFrames;
    const int64_t stall = int64_t(Voice::kStallSeconds) * kRate;
    struct Case {
        const char* label;
        bool fails;
        int64_t earliest, latest; // where the end event may fire
    } const cases[] = {
        {"hangs", false, lastBlock - Voice::kMaxFrames + stall, kStallFrame + stall + 480},
        {"fails", true, lastBlock - Voice::kMaxFrames, lastBlock + 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QSemaphore gate; // outlives the engine, whose feeders may still be using it
        DeckRig rig;
        TBassFrame left(DeckIndex::Left, 0); // no image: the test decoder is asked for the file
        TBassFrame right(DeckIndex::Right, 0);
        const GateOpener opener{gate}; // before the decks go
        const QString stuck =
            rig.folder.write("stuck.wav", "placeholder: the test decoder plays it");
        setAudioFileOpener([&](const QString& path) -> std::unique_ptr<AudioSource> {
            if (path != stuck)
                return nullptr;
            return std::make_unique<GatedSource>(gate, c.fails);
        });
        const QString next = wavFixture(
            "stall-next-tone", [] { return AudioFixtures::tone(10.0, 1000.0, 0.5, kRate); });

        ASSERT_TRUE(left.Load(stuck, QString()));
        ASSERT_TRUE(right.Load(next, QString()));
        setAudioFileOpener({});
        left.SetVolume(1.0);
        right.SetVolume(1.0);

        int64_t endedAt = -1;
        left.OnEndOfSong = [&](TAudioFrame*) {
            // What the deck and the mixer do at the end of a song.
            endedAt = rig.engine->eventFrame();
            left.Stop();
            right.Play();
        };
        ASSERT_TRUE(left.SetMixPoint(15000));
        ASSERT_TRUE(left.Play());
        rig.renderMs(8000);

        EXPECT_GE(endedAt, c.earliest);
        EXPECT_LE(endedAt, c.latest);
        EXPECT_EQ(left.GetState(), FrameState::Stopped);
        EXPECT_FALSE(left.IsPlaying());
        EXPECT_TRUE(right.IsPlaying());
        const std::vector<float> before = rig.channel(0, kRate, lastBlock - 480);
        EXPECT_GT(MixHarness::rmsDb(before), -20.0) << "the song played up to the stall";
        ASSERT_GT(endedAt, 0);
        const std::vector<float> after = rig.channel(0, endedAt + 2400, 8 * kRate);
        EXPECT_NEAR(MixHarness::frequency(after, kRate), 1000.0, 1.0) << "the other deck took over";
        EXPECT_NEAR(MixHarness::toneDb(after, kRate, 1000.0), 20 * std::log10(0.5), 0.5);
        EXPECT_TRUE(
            rig.folder.read("MP3Error.Log").contains("stuck.wav : the song stopped decoding"));
    }
}
