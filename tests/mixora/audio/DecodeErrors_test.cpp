// Files that are not songs, or songs that were cut or damaged: opening either
// fails with a reason, or the song plays what is left without ever delivering
// more or fewer frames than its length says.
#include "AudioFixtures.h"
#include "AudioSource.h"
#include "TempDir.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace AudioFixtures;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray seededNoise(int bytes) {
    return seededBytes(bytes, 12345);
}

// A 1x1 PNG picture: a format FFmpeg reads, but not a song.
const unsigned char kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
    0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
    0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99,
    0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

PcmSignal damageSignal() {
    return programme(12.0);
}

QString intactFile(Encoding encoding) {
    QString error;
    const QString path =
        cachedFixture("damage-" + extensionOf(encoding), encoding, damageSignal, &error);
    EXPECT_FALSE(path.isEmpty()) << error.toStdString();
    return path;
}

std::vector<float> decodeAll(AudioSource& source) {
    std::vector<float> out;
    std::vector<float> block(4096 * 2);
    for (int64_t n; (n = source.read(block.data(), 4096)) > 0;)
        out.insert(out.end(), block.begin(), block.begin() + n * 2);
    return out;
}

struct Unreadable {
    const char* name;
    QByteArray (*bytes)();
    const char* reason; // part of the error text
};

const Unreadable kUnreadable[] = {
    {"empty.mp3", [] { return QByteArray(); }, "empty"},
    {"notes.mp3", [] { return QByteArray("Side A: 1. Intro 2. Outro\n"); }, ""},
    {"noise.mp3", [] { return seededNoise(64 * 1024); }, ""},
    {"picture.m4a", [] { return QByteArray(reinterpret_cast<const char*>(kPng), sizeof kPng); },
     "not a song file"},
    // A streaming playlist would make FFmpeg fetch whatever it names.
    {"playlist.mp3",
     [] {
         return QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n"
                           "file:///etc/passwd\n#EXT-X-ENDLIST\n");
     },
     "not a song file"},
    {"cut.ogg", [] { return readAll(intactFile(Encoding::Ogg)).left(100); }, "damaged"},
    {"cut.mpc", [] { return readAll(intactFile(Encoding::Mpc)).left(100); }, "damaged"},
    // FFmpeg writes the MP4 index at the end: the first half has none.
    {"cut.m4a",
     [] {
         const QByteArray all = readAll(intactFile(Encoding::M4a));
         return all.left(all.size() / 2);
     },
     "damaged"},
};

class UnreadableFile : public ::testing::TestWithParam<Unreadable> {};

TEST_P(UnreadableFile, FailsWithAReason) {
    const Unreadable& c = GetParam();
    TestFolder folder;
    const QByteArray bytes = c.bytes();
    const QString path = folder.write(c.name, bytes);
    QString error;
    EXPECT_FALSE(openAudioFile(path, &error));
    EXPECT_TRUE(error.startsWith(QString(c.name) + ": ")) << error.toStdString();
    EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
    QString imageError;
    EXPECT_FALSE(openAudioImage(bytes, c.name, &imageError));
    EXPECT_FALSE(imageError.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadableFile, ::testing::ValuesIn(kUnreadable),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             std::replace(n.begin(), n.end(), '.', '_');
                             return n;
                         });

TEST(UnreadableFile, MissingFileFailsWithAReason) {
    TestFolder folder;
    QString error;
    EXPECT_FALSE(openAudioFile(folder.file("gone.mp3"), &error));
    EXPECT_TRUE(error.startsWith("gone.mp3: ")) << error.toStdString();
}

class DamagedSong : public ::testing::TestWithParam<Encoding> {};

// Cut in the middle of its bytes: the first part plays, the length is what is
// left (not what the header promised), and seeking in it still lands exactly.
TEST_P(DamagedSong, CutFilePlaysWhatIsLeft) {
    TestFolder folder;
    const QString intact = intactFile(GetParam());
    const QByteArray bytes = readAll(intact);
    const QString path =
        folder.write("cut." + extensionOf(GetParam()), bytes.left(bytes.size() / 2));
    QString error;
    std::unique_ptr<AudioSource> whole = openAudioFile(intact, &error);
    std::unique_ptr<AudioSource> cut = openAudioFile(path, &error);
    ASSERT_TRUE(whole && cut) << error.toStdString();
    const double part = double(cut->lengthFrames()) / double(whole->lengthFrames());
    EXPECT_GT(part, 0.35);
    EXPECT_LT(part, 0.6);

    const std::vector<float> a = decodeAll(*cut);
    const std::vector<float> b = decodeAll(*whole);
    ASSERT_EQ(int64_t(a.size() / 2), cut->lengthFrames());
    // What is left is the start of the song, as the intact file has it.
    const size_t check = size_t(cut->lengthFrames() / 2) * 2;
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + ptrdiff_t(check), b.begin()));
    const int64_t target = cut->lengthFrames() - 3000;
    std::vector<float> got(2000);
    ASSERT_TRUE(cut->seek(target));
    ASSERT_EQ(cut->read(got.data(), 1000), 1000);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), a.begin() + target * 2));
}

// 4 KB of noise a third of the way in: no crash, the length holds, the audio
// before the damage is untouched and the song goes on after it.
TEST_P(DamagedSong, GarbageInTheMiddleIsSurvived) {
    TestFolder folder;
    const QString intact = intactFile(GetParam());
    QByteArray bytes = readAll(intact);
    bytes.replace(bytes.size() / 3, 4096, seededNoise(4096));
    const QString path = folder.write("garbage." + extensionOf(GetParam()), bytes);
    QString error;
    std::unique_ptr<AudioSource> whole = openAudioFile(intact, &error);
    std::unique_ptr<AudioSource> damaged = openAudioFile(path, &error);
    ASSERT_TRUE(whole && damaged) << error.toStdString();
    const std::vector<float> a = decodeAll(*damaged);
    const std::vector<float> b = decodeAll(*whole);
    ASSERT_EQ(int64_t(a.size() / 2), damaged->lengthFrames());
    EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](float v) { return std::isfinite(v); }));
    const size_t before = size_t(whole->lengthFrames() / 4) * 2;
    ASSERT_GE(a.size(), before);
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + ptrdiff_t(before), b.begin()));
    // The last two seconds still sound.
    const size_t tail = size_t(2 * damaged->sampleRate()) * 2;
    ASSERT_GT(a.size(), tail);
    double energy = 0.0;
    for (size_t i = a.size() - tail; i < a.size() - tail / 4; ++i)
        energy += double(a[i]) * a[i];
    EXPECT_GT(energy / double(tail), 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Formats, DamagedSong,
                         ::testing::Values(Encoding::Wav, Encoding::Mp3, Encoding::Mp2,
                                           Encoding::Wma, Encoding::Ogg, Encoding::Mpc,
                                           Encoding::Aac),
                         [](const auto& info) { return extensionOf(info.param).toStdString(); });

} // namespace
