// Every song format the player takes, decoded from files synthesised at test
// time: exact lengths, the first sound where it was put, seeks that give the
// samples of a continuous decode, and in-memory images that decode like files.
#include "AudioFixtures.h"
#include "AudioSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <numeric>

using namespace AudioFixtures;

namespace {

QString dataFile(const QString& name) {
    return QStringLiteral(MIXORA_AUDIO_TEST_DATA "/") + name;
}

// The committed Monkey's Audio file holds exactly this signal (see data/README.md).
PcmSignal apeSignal() {
    return onsetTone(1.0, 4.0, 440.0, 0.5);
}

PcmSignal longProgramme() {
    return programme(64.0);
}
PcmSignal monoProgramme() {
    return programme(8.0, 44100, 1);
}
PcmSignal programme48k() {
    return programme(8.0, 48000, 2);
}
// Shorter than the run-up a seek needs: every seek restarts from the first packet.
PcmSignal shortTone() {
    return onsetTone(0.1, 0.2, 1000.0, 0.5);
}

struct FormatCase {
    const char* label;
    Encoding encoding;
    PcmSignal (*signal)();
    const char* formatName;
    // Decoded length minus synthesised length: the codec's own padding or loss.
    int64_t lengthMin, lengthMax;
    // Where the codec puts the audio relative to the synthesised signal
    // (frames; negative is earlier), and how far the first sound may stray
    // from there (pre-echo of a transform codec spreads it a little early).
    int64_t shift, onsetSlack;
    // Largest sample difference allowed between a seek and a continuous decode.
    float seekTolerance;
    bool lossless;
    const char* committedFile = nullptr;
};

// What each format achieves, measured on these fixtures:
// - WAV, APE: lossless, exact length, bit-identical seeks.
// - MP3 (LAME gapless header), Ogg Vorbis (granule positions), Musepack (stream
//   header), AAC in MP4 (edit list): exact length, no shift, bit-identical seeks.
// - MP2: no gapless information; the filter bank delays the audio by 481 frames
//   and the length is a whole number of 1152-frame frames. Seeks bit-identical.
// - WMA: FFmpeg's encoder and decoder together drop the first 2048-frame block
//   (the audio comes out 2048 frames early) and pad to whole blocks.
//   Seeks bit-identical.
// - Raw AAC (ADTS): no priming information; 1024 frames of encoder delay stay
//   in front and the length is a whole number of 1024-frame frames.
// - AAC with perceptual noise substitution (FFmpeg's default): the substituted
//   noise comes from a generator whose state depends on everything decoded
//   before, so noise-coded bands differ after a seek (measured at most 0.031);
//   encoded without it the same codec seeks bit-identically.
const FormatCase kCases[] = {
    {"Wav", Encoding::Wav, longProgramme, "WAV", 0, 0, 0, 0, 0.0f, true},
    {"Mp3", Encoding::Mp3, longProgramme, "MP3", 0, 0, 0, 64, 0.0f, false},
    {"Mp2", Encoding::Mp2, longProgramme, "MP2", 0, 1151, 481, 64, 0.0f, false},
    {"Wma", Encoding::Wma, longProgramme, "WMA", -2048, 0, -2048, 512, 0.0f, false},
    {"Ogg", Encoding::Ogg, longProgramme, "OGG", 0, 0, 0, 256, 0.0f, false},
    {"Mpc", Encoding::Mpc, longProgramme, "MPC", 0, 0, 0, 64, 0.0f, false},
    {"M4a", Encoding::M4aPlain, longProgramme, "MP4", 0, 0, 0, 64, 0.0f, false},
    {"M4aNoiseSubstitution", Encoding::M4a, longProgramme, "MP4", 0, 0, 0, 64, 0.05f, false},
    {"Mp4", Encoding::Mp4, longProgramme, "MP4", 0, 0, 0, 64, 0.05f, false},
    {"AacAdts", Encoding::Aac, longProgramme, "AAC", 1024, 2047, 1024, 64, 0.05f, false},
    {"Ape", Encoding::Wav, apeSignal, "APE", 0, 0, 0, 0, 0.0f, true, "onset-tone.ape"},
    {"WavMono", Encoding::Wav, monoProgramme, "WAV", 0, 0, 0, 0, 0.0f, true},
    {"Mp3Mono", Encoding::Mp3, monoProgramme, "MP3", 0, 0, 0, 64, 0.0f, false},
    {"Ogg48k", Encoding::Ogg, programme48k, "OGG", 0, 0, 0, 256, 0.0f, false},
    {"Mp3Short", Encoding::Mp3, shortTone, "MP3", 0, 0, 0, 64, 0.0f, false},
    {"OggShort", Encoding::Ogg, shortTone, "OGG", 0, 0, 0, 256, 0.0f, false},
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.label;
}

std::vector<float> decodeAll(AudioSource& source) {
    std::vector<float> out(size_t(source.lengthFrames()) * 2);
    int64_t got = 0;
    while (got < source.lengthFrames()) {
        const int64_t n =
            source.read(out.data() + got * 2, std::min<int64_t>(4096, source.lengthFrames() - got));
        if (n <= 0)
            break;
        got += n;
    }
    out.resize(size_t(got) * 2);
    return out;
}

// A format's file and its continuous decode, made once for all tests.
struct Decoded {
    QString path;
    PcmSignal signal;
    std::unique_ptr<AudioSource> source;
    std::vector<float> samples;
    QString error;
};

Decoded& decoded(const FormatCase& c) {
    static std::map<QString, Decoded> cache;
    auto [it, fresh] = cache.try_emplace(c.label);
    Decoded& d = it->second;
    if (!fresh)
        return d;
    d.signal = c.signal();
    if (c.committedFile) {
        d.path = dataFile(c.committedFile);
    } else {
        d.path = cachedFixture(
            QString("decode-%1").arg(c.label), c.encoding, [&] { return d.signal; }, &d.error);
    }
    if (!d.path.isEmpty())
        d.source = openAudioFile(d.path, &d.error);
    if (d.source)
        d.samples = decodeAll(*d.source);
    return d;
}

class DecodeFormat : public ::testing::TestWithParam<FormatCase> {
protected:
    void SetUp() override {
        Decoded& d = decoded(GetParam());
        ASSERT_TRUE(d.source) << d.error.toStdString();
    }
};

TEST_P(DecodeFormat, DecodesTheSignalWhereItWasPut) {
    const FormatCase& c = GetParam();
    Decoded& d = decoded(c);
    AudioSource& src = *d.source;
    EXPECT_EQ(src.formatName(), c.formatName);
    EXPECT_EQ(src.sampleRate(), d.signal.sampleRate);
    EXPECT_EQ(src.channels(), d.signal.channels);
    EXPECT_GT(src.bitRate(), 0);

    const int64_t length = src.lengthFrames();
    EXPECT_GE(length - d.signal.frames(), c.lengthMin);
    EXPECT_LE(length - d.signal.frames(), c.lengthMax);
    // The length is what a read from the start really delivers.
    EXPECT_EQ(int64_t(d.samples.size() / 2), length);
    float more[2];
    EXPECT_EQ(src.read(more, 1), 0);

    const auto firstLoud = [](auto&& valueAt, int64_t frames, double level) {
        for (int64_t f = 0; f < frames; ++f)
            if (std::fabs(valueAt(f, 0)) > level || std::fabs(valueAt(f, 1)) > level)
                return f;
        return int64_t(-1);
    };
    const int lastChannel = d.signal.channels - 1;
    const int64_t made = firstLoud(
        [&](int64_t f, int ch) { return d.signal.at(f, std::min(ch, lastChannel)) / 32768.0; },
        d.signal.frames(), 0.02);
    const int64_t heard = firstLoud(
        [&](int64_t f, int ch) { return double(d.samples[size_t(f * 2 + ch)]); }, length, 0.02);
    ASSERT_GE(made, 0);
    EXPECT_NEAR(double(heard), double(made + c.shift), double(c.onsetSlack))
        << "first sound at " << heard << ", made at " << made;

    // Sample by sample against what was synthesised, at the codec's shift.
    double signalEnergy = 0.0, errorEnergy = 0.0;
    int64_t mismatches = 0;
    for (int64_t f = std::max<int64_t>(0, -c.shift); f < d.signal.frames(); ++f) {
        const int64_t at = f + c.shift;
        if (at >= length)
            break;
        for (int ch = 0; ch < 2; ++ch) {
            const double want = d.signal.at(f, std::min(ch, lastChannel)) / 32768.0;
            const double got = d.samples[size_t(at * 2 + ch)];
            signalEnergy += want * want;
            errorEnergy += (got - want) * (got - want);
            mismatches += got != want;
        }
    }
    if (c.lossless) {
        EXPECT_EQ(mismatches, 0);
    } else {
        // A lossy codec keeps the waveform: a channel swap, a wrong level or
        // an offset of even one frame would bring this well below 15 dB.
        const double snr = 10.0 * std::log10(signalEnergy / std::max(errorEnergy, 1e-12));
        EXPECT_GT(snr, 15.0);
    }
}

TEST_P(DecodeFormat, SeekGivesTheSamplesOfAContinuousDecode) {
    const FormatCase& c = GetParam();
    Decoded& d = decoded(c);
    AudioSource& src = *d.source;
    const int64_t length = src.lengthFrames();
    const int rate = src.sampleRate();
    // In an order that jumps back and forth; the 61 s mark lies deep in the
    // longer files, the rest are the edges and odd places in between.
    std::vector<int64_t> targets = {
        length / 2 + 333, 0,          1,    1151,          length - 1000,
        length / 3,       length - 1, 4000, rate / 2 + 17, rate / 2 + 18};
    if (length > msToFrames(62000, rate))
        targets.insert(targets.begin(), {msToFrames(61000, rate), msToFrames(30500, rate)});
    constexpr int64_t kCompare = 20000;
    std::vector<float> got(size_t(kCompare) * 2);
    for (int64_t target : targets) {
        target = std::clamp<int64_t>(target, 0, length - 1);
        ASSERT_TRUE(src.seek(target)) << "seek to " << target;
        EXPECT_EQ(src.position(), target);
        const int64_t want = std::min(kCompare, length - target);
        ASSERT_EQ(src.read(got.data(), kCompare), want) << "at " << target;
        float worst = 0.0f;
        int64_t firstDiff = -1;
        for (int64_t i = 0; i < want * 2; ++i) {
            const float diff = std::fabs(got[size_t(i)] - d.samples[size_t(target * 2 + i)]);
            if (diff > 0.0f && firstDiff < 0)
                firstDiff = i / 2;
            worst = std::max(worst, diff);
        }
        EXPECT_LE(worst, c.seekTolerance)
            << "seek to " << target << ": first difference " << firstDiff << " frames in";
        EXPECT_EQ(src.position(), target + want);
    }
    // The end and beyond it: nothing more to read, the position stays put.
    for (int64_t target : {length, length + 5000}) {
        ASSERT_TRUE(src.seek(target));
        EXPECT_EQ(src.position(), length);
        EXPECT_EQ(src.read(got.data(), 10), 0);
    }
}

TEST_P(DecodeFormat, MemoryImageDecodesLikeTheFile) {
    const FormatCase& c = GetParam();
    Decoded& d = decoded(c);
    QFile f(d.path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString error;
    // A misleading name: the contents decide.
    std::unique_ptr<AudioSource> image = openAudioImage(f.readAll(), "song.bin", &error);
    ASSERT_TRUE(image) << error.toStdString();
    EXPECT_EQ(image->formatName(), c.formatName);
    ASSERT_EQ(image->lengthFrames(), d.source->lengthFrames());
    const std::vector<float> all = decodeAll(*image);
    EXPECT_TRUE(all == d.samples);
    // And a seek in the image lands like one in the file.
    const int64_t target = image->lengthFrames() / 2 + 7;
    std::vector<float> a(2000), b(2000);
    ASSERT_TRUE(image->seek(target));
    ASSERT_TRUE(d.source->seek(target));
    EXPECT_EQ(image->read(a.data(), 1000), d.source->read(b.data(), 1000));
    EXPECT_LE(std::inner_product(
                  a.begin(), a.end(), b.begin(), 0.0f,
                  [](float x, float y) { return std::max(x, y); },
                  [](float x, float y) { return std::fabs(x - y); }),
              c.seekTolerance);
}

// Six channels fold down to two: front left stays on the left.
TEST(DecodeChannels, SurroundFoldsDownToStereo) {
    const auto make = [] {
        PcmSignal s = silence(0.5, 44100, 6);
        const PcmSignal t = tone(0.5, 440.0, 0.5, 44100, 1);
        for (int64_t f = 0; f < s.frames(); ++f)
            s.samples[size_t(f * 6)] = t.samples[size_t(f)];
        return s;
    };
    QString error;
    const QString path = cachedFixture("decode-surround", Encoding::Wav, make, &error);
    std::unique_ptr<AudioSource> src = openAudioFile(path, &error);
    ASSERT_TRUE(src) << error.toStdString();
    EXPECT_EQ(src->channels(), 6);
    const std::vector<float> all = decodeAll(*src);
    ASSERT_EQ(int64_t(all.size() / 2), make().frames());
    float left = 0.0f, right = 0.0f;
    for (size_t i = 0; i < all.size(); i += 2) {
        left = std::max(left, std::fabs(all[i]));
        right = std::max(right, std::fabs(all[i + 1]));
    }
    EXPECT_GT(left, 0.2f);
    EXPECT_EQ(right, 0.0f);
}

// Taggers sometimes put an ID3v2 tag in front of a Musepack file; the contents
// still decide, behind the tag.
TEST(DecodeDetection, MusepackBehindAnId3TagIsRecognised) {
    Decoded& plain = decoded(*std::find_if(std::begin(kCases), std::end(kCases), [](const auto& c) {
        return QString(c.label) == "Mpc";
    }));
    ASSERT_TRUE(plain.source) << plain.error.toStdString();
    QFile f(plain.path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // ID3v2.3 header, no flags, a 200-byte body (size in 7-bit groups) of padding.
    const QByteArray tag = QByteArray::fromHex("49443303000000000148") + QByteArray(200, '\0');
    QString error;
    std::unique_ptr<AudioSource> tagged = openAudioImage(tag + f.readAll(), "tagged.mp3", &error);
    ASSERT_TRUE(tagged) << error.toStdString();
    EXPECT_EQ(tagged->formatName(), "MPC");
    ASSERT_EQ(tagged->lengthFrames(), plain.source->lengthFrames());
    EXPECT_TRUE(decodeAll(*tagged) == plain.samples);
}

INSTANTIATE_TEST_SUITE_P(Formats, DecodeFormat, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
