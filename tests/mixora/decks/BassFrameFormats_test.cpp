// Every song format through the deck engine: the length it reports and the
// audio after a seek to 61000 ms, heard on the main channel and read from the
// scan reader, against a full decode of the same file.
#include "AudioSource.h"
#include "BassFrameRig.h"
#include "ScanReader.h"
#include "uBassFrame.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace AudioFixtures;

namespace {

struct FormatCase {
    const char* label;
    Encoding encoding;
    // Largest difference allowed between a seek and a continuous decode (the
    // raw AAC stream's noise substitution differs after a seek).
    float tolerance;
};

const FormatCase kFormats[] = {
    {"Wav", Encoding::Wav, 0.0f},      {"Mp3", Encoding::Mp3, 0.0f},  {"Mp2", Encoding::Mp2, 0.0f},
    {"Wma", Encoding::Wma, 0.0f},      {"Ogg", Encoding::Ogg, 0.0f},  {"Mpc", Encoding::Mpc, 0.0f},
    {"M4a", Encoding::M4aPlain, 0.0f}, {"Aac", Encoding::Aac, 0.05f},
};

// At the output's rate, so the main channel's output frames are the song's frames.
PcmSignal song() {
    return programme(64.0, 48000);
}

std::vector<float> decodeAll(const QString& path) {
    std::unique_ptr<AudioSource> source = openAudioFile(path);
    std::vector<float> out;
    if (!source)
        return out;
    std::vector<float> block(8192);
    for (;;) {
        const int64_t n = source->read(block.data(), 4096);
        if (n <= 0)
            break;
        out.insert(out.end(), block.begin(), block.begin() + n * 2);
    }
    return out;
}

class BassFrameFormats : public ::testing::TestWithParam<FormatCase> {};

} // namespace

TEST_P(BassFrameFormats, LengthAndTheAudioAfterASeekTo61000MsMatchAFullDecode) {
    const FormatCase& c = GetParam();
    QString error;
    const QString path =
        cachedFixture(QStringLiteral("deck-formats-%1").arg(c.label), c.encoding, song, &error);
    ASSERT_FALSE(path.isEmpty()) << error.toStdString();
    const std::vector<float> full = decodeAll(path);
    const int64_t fullFrames = int64_t(full.size()) / 2;
    ASSERT_GT(fullFrames, 62 * 48000);

    DeckRig rig;
    // The file from disk (image limit 0) and from memory: the same results.
    for (const int64_t imageLimit : {int64_t(0), int64_t(25000000)}) {
        SCOPED_TRACE(imageLimit ? "in-memory image" : "from the file");
        TBassFrame frame(DeckIndex::Left, imageLimit);
        ASSERT_TRUE(frame.Load(path, QString()));
        EXPECT_EQ(frame.LoadRecord().Image.isEmpty(), imageLimit == 0);
        EXPECT_EQ(frame.Length(), int((fullFrames * 1000 + 24000) / 48000));
        EXPECT_EQ(frame.GetBaseFrequency(), 48000);
        EXPECT_EQ(frame.GetChannels(), 2);

        const int64_t at = int64_t(61000) * 48;
        // The scan reader: 16-bit samples from exactly that frame.
        std::vector<int16_t> samples(48000 * 2);
        int got = 0;
        ASSERT_TRUE(frame.ReadSamples(61000, int(samples.size() * 2), samples.data(), &got));
        ASSERT_EQ(got, int(samples.size() * 2));
        int worstScan = 0;
        for (size_t i = 0; i < samples.size(); ++i)
            worstScan = std::max(
                worstScan, std::abs(int(samples[i]) - int(toSample16(full[size_t(at * 2) + i]))));
        EXPECT_LE(worstScan, int(c.tolerance * 32768));

        // The main channel, heard after the seek (past the play's 4 ms fade-in).
        frame.SetVolume(1.0);
        frame.SetPosition(61000);
        EXPECT_EQ(frame.GetPosition(), 61000);
        const int64_t start = rig.frames();
        ASSERT_TRUE(frame.Play());
        rig.renderMs(1000);
        float worst = 0.0f;
        for (int64_t f = 192; f < 48000; ++f)
            for (int ch = 0; ch < 2; ++ch)
                worst = std::max(
                    worst, std::abs(rig.sink->at(start + f, ch) - full[size_t((at + f) * 2 + ch)]));
        EXPECT_LE(worst, c.tolerance);
        EXPECT_NEAR(frame.GetPosition(), 62000, 1);
        frame.Stop();
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, BassFrameFormats, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.label); });

// Monkey's Audio has no encoder here: its one committed file is 5 s long, so
// its seek goes to 3000 ms. Lossless: the samples are the synthesised ones.
TEST(BassFrameFormatsApe, LengthAndSamplesAfterASeekMatchTheSignal) {
    const QString path = QStringLiteral(MIXORA_AUDIO_TEST_DATA "/onset-tone.ape");
    const PcmSignal signal = onsetTone(1.0, 4.0, 440.0, 0.5);
    DeckRig rig;
    TBassFrame frame(DeckIndex::Right, 25000000);
    ASSERT_TRUE(frame.Load(path, QString()));
    EXPECT_EQ(frame.Length(), 5000);
    std::vector<int16_t> samples(44100 * 2);
    int got = 0;
    ASSERT_TRUE(frame.ReadSamples(3000, int(samples.size() * 2), samples.data(), &got));
    ASSERT_EQ(got, int(samples.size() * 2));
    const size_t at = size_t(3000) * 44100 / 1000 * 2;
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(samples[i], signal.samples[at + i]) << i;
    frame.SetPosition(3000);
    EXPECT_EQ(frame.GetPosition(), 3000);
}
