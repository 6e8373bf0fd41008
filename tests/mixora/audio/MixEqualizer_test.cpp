// The three-band equaliser on a decoded file: the gain lands at the centre,
// far bands stay untouched, and a band back at 0 dB leaves the audio exact.
#include "AudioFixtures.h"
#include "MixHarness.h"

#include <gtest/gtest.h>

using namespace MixHarness;

namespace {

constexpr double kCentres[3] = {125.0, 1000.0, 8000.0}; // the decks' bands

// Renders two seconds of `path` with band `band` set (or none) and returns
// the left channel after the equaliser's glide.
std::vector<float> render(const QString& path, int band, float gainDb) {
    OfflineRig rig;
    QString error;
    const StreamHandle s = rig.engine->createFile(path, {}, &error);
    EXPECT_NE(s, 0u) << error.toStdString();
    for (int b = 0; b < 3; ++b)
        rig.engine->setEq(s, b, EqBand{float(kCentres[b]), 18.0f, b == band ? gainDb : 0.0f});
    rig.engine->play(s);
    rig.render(2 * 48000);
    return channel(rig.sink->output(), 2, 0, 24000);
}

} // namespace

TEST(MixEqualizer, ABandChangesItsCentreByItsGainAndLeavesFarTonesAlone) {
    // The three centres at once, each at -20 dB full scale, from a decoded WAV.
    QString error;
    const QString path = AudioFixtures::cachedFixture(
        "mix-eq-three-tones", AudioFixtures::Encoding::Wav,
        [] {
            return AudioFixtures::mix(
                AudioFixtures::mix(AudioFixtures::tone(3.0, kCentres[0], 0.1),
                                   AudioFixtures::tone(3.0, kCentres[1], 0.1)),
                AudioFixtures::tone(3.0, kCentres[2], 0.1));
        },
        &error);
    ASSERT_FALSE(path.isEmpty()) << error.toStdString();
    const std::vector<float> flat = render(path, -1, 0.0f);

    for (int band = 0; band < 3; ++band) {
        for (float gain : {15.0f, -15.0f}) {
            SCOPED_TRACE(testing::Message() << "band " << band << " at " << gain << " dB");
            const std::vector<float> eq = render(path, band, gain);
            for (int tone = 0; tone < 3; ++tone) {
                const double change =
                    toneDb(eq, 48000, kCentres[tone]) - toneDb(flat, 48000, kCentres[tone]);
                if (tone == band) {
                    EXPECT_NEAR(change, gain, 0.5) << "centre";
                } else {
                    EXPECT_NEAR(change, 0.0, 1.0) << "tone at " << kCentres[tone];
                }
            }
        }
    }
}

TEST(MixEqualizer, ABandBackAtZeroLeavesTheAudioBitExact) {
    OfflineRig plain, eq;
    const StreamHandle a = plain.engine->createFromSource(sine(48000, 5.0, 1000.0));
    const StreamHandle b = eq.engine->createFromSource(sine(48000, 5.0, 1000.0));
    eq.engine->setEq(b, 1, EqBand{1000.0f, 18.0f, 10.0f});
    EXPECT_EQ(eq.engine->eq(b, 1), (EqBand{1000.0f, 18.0f, 10.0f}));
    plain.engine->play(a);
    eq.engine->play(b);
    plain.render(48000);
    eq.render(48000);
    EXPECT_GT(rmsDb(channel(eq.sink->output(), 2, 0, 24000)),
              rmsDb(channel(plain.sink->output(), 2, 0, 24000)) + 9.0);
    eq.engine->setEq(b, 1, EqBand{1000.0f, 18.0f, 0.0f});
    plain.render(2 * 48000);
    eq.render(2 * 48000);
    // After the glide and the filter's decay, the band is out of the way.
    const std::vector<float> tailPlain = channel(plain.sink->output(), 2, 0, 2 * 48000);
    const std::vector<float> tailEq = channel(eq.sink->output(), 2, 0, 2 * 48000);
    EXPECT_EQ(tailPlain, tailEq);

    EXPECT_FALSE(eq.engine->setEq(b, 3, EqBand{}));
    EXPECT_FALSE(eq.engine->setEq(b, 0, EqBand{NAN, 18.0f, 0.0f}));
}
