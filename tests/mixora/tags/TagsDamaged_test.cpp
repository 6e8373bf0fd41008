// The bit-rate and encoder texts, and files that are not what their names say.
#include "AudioFixtures.h"
#include "MpegInfo.h"
#include "TagTestSupport.h"
#include "TagTexts.h"
#include "TempDir.h"
#include "uMP3Tag_Mixora.h"
#include "uRecordStruct.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <random>

namespace {

// A fixed seed gives the same noise on every run; each 32-bit draw gives its low byte.
QByteArray RandomBytes(int size, unsigned seed) {
    std::mt19937 rng(seed);
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = char(rng() & 0xFF);
    return bytes;
}

TEST(DerivedTexts, VbrFromTheLameHeader) {
    TestFolder folder;
    // The song is 4 seconds long; the bit-rate check below divides by that length.
    ASSERT_TRUE(AudioFixtures::writeWav(folder.file(QStringLiteral("in.wav")),
                                        AudioFixtures::programme(4.0)));
    QProcess lame;
    // LAME's -V 2 encodes variable bit rate, so the file gets the header that ReadTags must turn
    // into "VBR" plus a number.
    lame.start(QStringLiteral("lame"), {"--quiet", "-V", "2", folder.file(QStringLiteral("in.wav")),
                                        folder.file(QStringLiteral("vbr.mp3"))});
    ASSERT_TRUE(lame.waitForFinished(120000));
    ASSERT_EQ(lame.exitCode(), 0);
    const QString song = folder.file(QStringLiteral("vbr.mp3"));
    const TTagInfo t = ReadTags(song);
    // "VBR " followed by two or three digits, such as "VBR 190".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^VBR \\d{2,3}$")).match(t.Bitrate).hasMatch())
        << t.Bitrate.toStdString();
    EXPECT_TRUE(t.Encoder.startsWith(QStringLiteral("LAME3."))) << t.Encoder.toStdString();
    EXPECT_EQ(GetBitrateText(song), t.Bitrate);
    EXPECT_EQ(GetEncoderText(song), t.Encoder);
    // The average comes from the Xing counts: it matches the file's size over its length.
    const MpegInfo info = ReadMpegInfo(song);
    EXPECT_TRUE(info.Vbr);
    // Bytes * 8 / 4 s / 1000 gives kbit/s: a 96000-byte file is 192. The 15% margin covers the tag
    // and header frame counted in the size.
    const double kbps = QFile(song).size() * 8.0 / 4.0 / 1000.0;
    EXPECT_NEAR(info.BitrateKbps, kbps, kbps * 0.15);
}

TEST(DerivedTexts, CbrAndAFrameHeaderFoundAfterAnId3v2Tag) {
    TestFolder folder;
    const QString song = MakeSong(QStringLiteral("mp3"), folder.path(), QStringLiteral("cbr"));
    TRecordStruct r;
    r.Filename = song;
    // 300 characters push the first audio frame well past the start of the file, so the reader
    // must skip the whole ID3v2 tag to find the frame header.
    r.Title = QString(300, QLatin1Char('t')); // a big tag in front of the frames
    ASSERT_TRUE(WriteTags(r, false, false, false, false, false, false, true, false));
    // The mp3 fixture is expected to be 128 kbit/s CBR; the same text must come back after the
    // large tag is written.
    EXPECT_EQ(ReadTags(song).Bitrate, QStringLiteral("CBR 128"));
    EXPECT_EQ(GetBitrateText(song), QStringLiteral("CBR 128"));
}

TEST(DerivedTexts, NoInfoForADamagedHeader) {
    TestFolder folder;
    // Frame syncs with reserved values only: no header a reader may trust.
    QByteArray bytes;
    // 2000 copies of four 0xFF bytes make an 8000-byte file.
    for (int i = 0; i < 2000; ++i)
        bytes += QByteArray("\xFF\xFF\xFF\xFF", 4);
    const QString song = folder.write(QStringLiteral("bad.mp3"), bytes);
    const TTagInfo t = ReadTags(song);
    EXPECT_EQ(t.Bitrate, QStringLiteral("No Info"));
    EXPECT_EQ(t.Encoder, QStringLiteral("No Info"));
    // The two paths give different fallbacks for the same file: ReadTags says "No Info",
    // GetBitrateText its own text, and GetEncoderText an empty string.
    EXPECT_EQ(GetBitrateText(song), QStringLiteral("Onbekend"));
    EXPECT_EQ(GetEncoderText(song), QString());
}

TEST(DerivedTexts, FallbacksByKind) {
    TestFolder folder;
    // Each tuple holds the extension, the start of the expected bit-rate text (compared with
    // startsWith, so "CBR 192" matches whatever follows it) and the exact encoder text.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"wav", "Uncompressed", "WAV"}, {"mpc", "Unknown", "MPC"}, {"ape", "Uncompressed", "APE"},
        {"ogg", "Unknown", "OGG"},      {"mp2", "CBR 192", ""},    {"wma", "CBR 12", ""}};
    for (const auto& [ext, bitrate, encoder] : cases) {
        SCOPED_TRACE(ext);
        const QString song = MakeSong(QLatin1String(ext), folder.path(), QStringLiteral("song"));
        EXPECT_TRUE(GetBitrateText(song).startsWith(QLatin1String(bitrate)));
        EXPECT_EQ(GetEncoderText(song), QLatin1String(encoder));
        // The hook a song read uses fills what is empty and nothing else.
        TRecordStruct r;
        r.Filename = song;
        r.Encoder = QStringLiteral("Kept");
        // Encoder is set beforehand and Bitrate left empty, so one call shows that FillFileInfo
        // fills the empty field and keeps the other.
        FillFileInfo(r);
        EXPECT_EQ(r.Bitrate, GetBitrateText(song));
        EXPECT_EQ(r.Encoder, QStringLiteral("Kept"));
    }
}

TEST(DerivedTexts, VorbisVendorRule) {
    // The cases show the rule: the text before the first '|', trimmed, at most ten characters.
    // "Xiph.Org libVorbis I 20200704" has no bar and is cut to "Xiph.Org l"; "AoTuV b6 | Lancer"
    // becomes "AoTuV b6"; "|x" leaves nothing.
    EXPECT_EQ(VorbisVendorText(QStringLiteral("Xiph.Org libVorbis I 20200704")),
              QStringLiteral("Xiph.Org l"));
    EXPECT_EQ(VorbisVendorText(QStringLiteral("AoTuV b6 | Lancer")), QStringLiteral("AoTuV b6"));
    EXPECT_EQ(VorbisVendorText(QStringLiteral("|x")), QString());
    EXPECT_EQ(VorbisVendorText(QStringLiteral("short")), QStringLiteral("short"));
}

// Every accepted extension with nothing, noise, or half a song in it.
TEST(DamagedInput, ReadingNeverFailsAndSaysSo) {
    TestFolder folder;
    for (const QString& ext : AllContainers()) {
        // When MakeSong fails the file does not exist, whole stays empty and the assertion below
        // ends the test for this extension.
        const QByteArray whole =
            QFile(MakeSong(ext, folder.path(), QStringLiteral("whole"))).exists()
                ? folder.read(QStringLiteral("whole.") + ext)
                : QByteArray();
        ASSERT_FALSE(whole.isEmpty()) << ext.toStdString();
        // Only the empty and noise files must add an error-log line; a truncated or headless song
        // may still read without one.
        const std::tuple<const char*, QByteArray, bool> contents[] = {
            {"empty", QByteArray(), true},
            {"noise", RandomBytes(20000, qHash(ext)), true},
            {"truncated", whole.left(whole.size() * 2 / 5), false},
            {"head", whole.left(200), false}};
        for (const auto& [what, bytes, logged] : contents) {
            SCOPED_TRACE(ext.toStdString() + " " + what);
            const QString name = QStringLiteral("damaged%1.").arg(QLatin1String(what)) + ext;
            const QString song = folder.write(name, bytes);
            // Counted just before the read, so only lines this read adds are seen.
            const int errors = ErrorLogLines().size();
            const TTagInfo t = ReadTags(song);
            EXPECT_EQ(t.Title, QString());
            EXPECT_EQ(t.Artist, QString());
            EXPECT_EQ(t.Album, QString());
            EXPECT_EQ(t.CueData, QLatin1String(DefaultCueData));
            if (logged) {
                EXPECT_GT(ErrorLogLines().size(), errors) << "no log line";
            }
            // Nor does a write: it fails or writes whole, and never crashes.
            TRecordStruct r;
            r.Filename = song;
            r.Title = QStringLiteral("T");
            // The bytes are compared only after a failed write; a successful write may change the
            // file.
            if (!WriteTags(r, false, false, false, false, false, false, true, false)) {
                EXPECT_EQ(folder.read(name), bytes);
            }
        }
    }
}

TEST(DamagedInput, MissingFiles) {
    TestFolder folder;
    for (const QString& ext : AllContainers()) {
        SCOPED_TRACE(ext.toStdString());
        // The file is never created; the test also checks below that reading does not create it.
        const QString song = folder.file(QStringLiteral("missing.") + ext);
        const TTagInfo t = ReadTags(song);
        EXPECT_EQ(t.Title, QString());
        EXPECT_EQ(t.CueData, QLatin1String(DefaultCueData));
        EXPECT_FALSE(QFile::exists(song));
    }
    // Checked once after the loop, against the whole log; only the .wma line is looked for.
    EXPECT_TRUE(ErrorLogLines().join('\n').contains(QStringLiteral("The file ") +
                                                    folder.file(QStringLiteral("missing.wma")) +
                                                    QStringLiteral(" does'nt exists!")));
}

TEST(DamagedInput, Id3v2SizePastTheEnd) {
    TestFolder folder;
    const QString song = MakeSong(QStringLiteral("mp3"), folder.path(), QStringLiteral("past"));
    // The header's size bytes 7F 7F 7F 7F make the largest syncsafe size, 268435455 bytes, far
    // past the end of the file. One TIT2 frame of 6 bytes follows: an encoding byte and "Hello".
    QByteArray bytes = QByteArray("ID3\x03\x00\x00\x7F\x7F\x7F\x7F", 10) +
                       QByteArray("TIT2\x00\x00\x00\x06\x00\x00\x00Hello", 16) +
                       folder.read(QStringLiteral("past.mp3"));
    folder.write(QStringLiteral("past.mp3"), bytes);
    const TTagInfo t = ReadTags(song);
    EXPECT_EQ(t.Title, QString());
    EXPECT_EQ(t.CueData, QLatin1String(DefaultCueData));
    ASSERT_FALSE(ErrorLogLines().isEmpty());
    EXPECT_TRUE(ErrorLogLines().last().endsWith(
        QStringLiteral("Fout bij laden MP3 info [") + song +
        QStringLiteral("]. Error : 2. Mogelijk is de ID3Tag corrupt")));
    // The frame header is still found behind the broken tag.
    EXPECT_EQ(t.Bitrate, QStringLiteral("CBR 128")) << "the frames are still found";
    // The file is compared byte for byte to prove the read did not rewrite it.
    EXPECT_EQ(folder.read(QStringLiteral("past.mp3")), bytes) << "nothing repaired on a guess";
}

// An unreadable tag with an "MP3ext" block in front of the frames: ten zero bytes over the
// block, only in an .MP3 with a real ID3v2 header, and logged.
TEST(DamagedInput, Mp3extRepair) {
    TestFolder folder;
    const QString source = MakeSong(QStringLiteral("mp3"), folder.path(), QStringLiteral("source"));
    const QByteArray audio = folder.read(QStringLiteral("source.mp3"));
    // A tag whose frame area holds, after one good frame, an old tool's block.
    const QByteArray block = QByteArray("TIT2\x00\x00\x00\x04\x00\x00\x00Old", 14) + "xxxxMP3ext" +
                             QByteArray("v3.3 junk", 9) + QByteArray(20, 'y');
    // Puts the size only in the last header byte; the block is 14 + 10 + 9 + 20 = 53 bytes, under
    // 128, so syncsafe and plain readings agree.
    auto withSize = [](const char* start, int size) {
        return QByteArray(start, 6) + char(0) + char(0) + char(0) + char(size);
    };
    // The 10-byte header, the 14-byte TIT2 frame and the four 'x' bytes put the offset at 28,
    // where "MP3ext" starts; the ten bytes from there are the ones expected to become zero.
    const int marker = 10 + 14 + 4;
    // The same bytes are repaired only in the .mp3 file; in the .mp2 file, and in the one whose
    // first size byte has its top bit set (which a syncsafe size never has), they must stay as
    // written.
    const std::tuple<const char*, QByteArray, bool> cases[] = {
        {"bad.mp3", withSize("ID3\x03\x00\x00", block.size()) + block + audio, true},
        {"bad.mp2", withSize("ID3\x03\x00\x00", block.size()) + block + audio, false},
        {"noheader.mp3", QByteArray("ID3\x03\x00\x00\x80\x00\x00\x00", 10) + block + audio, false}};
    for (const auto& [name, bytes, repaired] : cases) {
        SCOPED_TRACE(name);
        const QString song = folder.write(QLatin1String(name), bytes);
        // Hashed before the read, to prove afterwards that the repair touched only the tag.
        const QString hash = AudioHash(song);
        ReadTags(song);
        const QByteArray after = folder.read(QLatin1String(name));
        if (repaired) {
            QByteArray expected = bytes;
            expected.replace(marker, 10, QByteArray(10, '\0'));
            EXPECT_EQ(after, expected);
            const QStringList log = ErrorLogLines();
            // The repair writes two lines: the repair notice, and then the error for the
            // unreadable tag.
            ASSERT_GE(log.size(), 2);
            EXPECT_TRUE(
                log[log.size() - 2].contains(QStringLiteral("ID3Tag hersteld : File [") + song));
            EXPECT_TRUE(
                log.last().contains(QStringLiteral("Error : 3. Mogelijk is de ID3Tag corrupt")));
            EXPECT_EQ(AudioHash(song), hash);
        } else {
            EXPECT_EQ(after, bytes);
        }
    }
}

} // namespace
