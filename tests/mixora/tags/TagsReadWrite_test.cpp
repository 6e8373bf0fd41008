// Read after write of every field over a real song of every container.
#include "TagTestSupport.h"
#include "TagTexts.h"
#include "TempDir.h"
#include "uMP3Tag_Mixora.h"
#include "uRecordStruct.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const Guid = "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";

// Fills every tag and cue field with fixed values, the text ones in Greek, Cyrillic, Japanese and
// accented Latin, so a lossy text encoding would show on read-back; withIdentity decides whether
// MP3GUID holds Guid or stays empty.
void FillRecord(TRecordStruct& r, const QString& file, bool withIdentity) {
    r.Filename = file;
    r.Artist = QString::fromUtf8("Μίκης Θεοδωράκης");
    r.Title = QString::fromUtf8("東京 Нoчь Ünïcode");
    r.Album = QString::fromUtf8("Альбом");
    r.Track = QStringLiteral("7");
    r.Year = QStringLiteral("1999");
    r.Genre = QStringLiteral("Pop");
    r.BPM = QStringLiteral("128.5");
    r.Memo = QString::fromUtf8("Fade early – Straße");
    r.Cue1 = 1200;
    r.Fade1 = 185000;
    r.Fade1Manual = true;
    r.FadeType1 = 1;
    r.Cue2 = 3000;
    r.Fade2 = 170000;
    r.Fade2Manual = true;
    r.FadeType2 = 2;
    r.MP3GUID = withIdentity ? QString::fromLatin1(Guid) : QString();
}

// One container under test and what its read-back is expected to show; bitrate and encoder are
// patterns because their values come from the encoder that made the song.
struct Container {
    const char* ext;
    bool keepsComment; // Vorbis comments keep the cue data in COMMENT, not the memo
    bool keepsTempo;
    const char* bitrate; // a regular expression
    const char* encoder;
};

class ReadAfterWrite : public ::testing::TestWithParam<std::tuple<Container, bool>> {};

TEST_P(ReadAfterWrite, EveryFieldComesBackAndTheAudioStays) {
    const auto [c, withIdentity] = GetParam();
    TestFolder folder;
    const QString song = MakeSong(QLatin1String(c.ext), folder.path(), QStringLiteral("song"));
    ASSERT_FALSE(song.isEmpty());
    const QString audioBefore = AudioHash(song);
    ASSERT_FALSE(audioBefore.isEmpty());

    TRecordStruct record;
    FillRecord(record, song, withIdentity);
    // The leading false does not force a write, and the seven trues let every field count as a
    // change.
    ASSERT_TRUE(WriteTags(record, false, true, true, true, true, true, true, true));

    const TTagInfo t = ReadTags(song);
    EXPECT_EQ(t.Artist, record.Artist);
    EXPECT_EQ(t.Title, record.Title);
    EXPECT_EQ(t.Album, record.Album);
    EXPECT_EQ(t.Track, record.Track);
    EXPECT_EQ(t.Year, record.Year);
    EXPECT_EQ(t.Genre, record.Genre);
    // Only containers with keepsComment are expected to return the memo as Comment; the others
    // read back an empty comment.
    EXPECT_EQ(t.Comment, c.keepsComment ? record.Memo : QString());
    EXPECT_EQ(t.BPM, c.keepsTempo ? record.BPM : QString());
    // The cue text follows the record in the order Cue1, Fade1, FadeType1, Cue2, Fade2, FadeType2,
    // giving 1200,185000,1,3000,170000,2 here; both fades are manual so their values are kept, and
    // the identity becomes a seventh field only when set.
    EXPECT_EQ(t.CueData, withIdentity
                             ? QStringLiteral("MXRDATA,1200,185000,1,3000,170000,2,") + Guid
                             : QStringLiteral("MXRDATA,1200,185000,1,3000,170000,2"));
    EXPECT_TRUE(QRegularExpression(QLatin1String(c.bitrate)).match(t.Bitrate).hasMatch())
        << t.Bitrate.toStdString();
    EXPECT_TRUE(QRegularExpression(QLatin1String(c.encoder)).match(t.Encoder).hasMatch())
        << t.Encoder.toStdString();
    // AudioHash was taken before any write; the tag write must leave the audio payload identical.
    EXPECT_EQ(AudioHash(song), audioBefore) << "the audio packets changed";

    // What was written is what is read: a second write finds nothing to do.
    TRecordStruct again;
    FillRecord(again, song, withIdentity);
    // The same record written again differs from the file in nothing, so WriteTags is expected to
    // return false.
    EXPECT_FALSE(WriteTags(again, false, true, true, true, true, true, true, true));

    // The cue data imports back into a record.
    TRecordStruct imported;
    imported.Filename = song;
    // Importing the read-back text with an empty third argument must restore the manual second
    // fade.
    ASSERT_EQ(ApplyCueData(t.CueData, imported, {}), TCueDataResult::Applied);
    EXPECT_EQ(imported.Fade2, 170000);
    EXPECT_TRUE(imported.Fade2Manual);
    // Cue data without an identity is expected to get a new one on import that IsMP3GUID accepts.
    if (withIdentity)
        EXPECT_EQ(imported.MP3GUID, QLatin1String(Guid));
    else
        EXPECT_TRUE(IsMP3GUID(imported.MP3GUID));
    // The fresh song had no album, so the log line shows its old value as [] before the new one.
    EXPECT_TRUE(
        ActionLogLines().last().startsWith(QStringLiteral("Update MP3Info  : File [") + song +
                                           QStringLiteral("] - Data :  - Album : [] <> [")));
}

// Seven containers, each with and without an identity, make fourteen cases, named like
// mp3WithIdentity.
INSTANTIATE_TEST_SUITE_P(
    Containers, ReadAfterWrite,
    ::testing::Combine(::testing::Values(Container{"mp3", true, true, "^CBR 128$", "^LAME3\\.\\d+"},
                                         Container{"mp2", true, true, "^CBR 192$", "^$"},
                                         Container{"wma", true, true, "^CBR 12\\d$", "^$"},
                                         Container{"ogg", false, false, "^1\\d\\d$",
                                                   "^Xiph\\.Org l$"},
                                         Container{"mpc", true, true, "^Unknown$", "^MPC$"},
                                         Container{"ape", true, true, "^Uncompressed$", "^APE$"},
                                         Container{"m4a", true, true, "^\\d+$", "^AAC$"}),
                       ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).ext) +
               (std::get<1>(info.param) ? "WithIdentity" : "WithoutIdentity");
    });

// Even a forced write to WAV is refused: the bytes stay the same, an error line is logged, and the
// reader still reports the format with the default cue data.
TEST(WriteTags, WavIsNeverWritten) {
    TestFolder folder;
    const QString song = MakeSong(QStringLiteral("wav"), folder.path(), QStringLiteral("song"));
    ASSERT_FALSE(song.isEmpty());
    const QByteArray before = folder.read(QStringLiteral("song.wav"));
    TRecordStruct record;
    FillRecord(record, song, true);
    EXPECT_FALSE(WriteTags(record, true, true, true, true, true, true, true, true));
    EXPECT_EQ(folder.read(QStringLiteral("song.wav")), before);
    ASSERT_FALSE(ErrorLogLines().isEmpty());
    EXPECT_TRUE(ErrorLogLines().last().endsWith(
        QStringLiteral("Error! Could not save Tag!. File [") + song + QLatin1Char(']')));
    const TTagInfo t = ReadTags(song);
    EXPECT_EQ(t.Bitrate, QStringLiteral("Uncompressed"));
    EXPECT_EQ(t.Encoder, QStringLiteral("WAV"));
    EXPECT_EQ(t.CueData, QLatin1String(DefaultCueData));
}

TEST(WriteTags, MissingFileIsNotWritten) {
    TestFolder folder;
    TRecordStruct record;
    // The record names a file that was never made; the write must fail without creating it.
    FillRecord(record, folder.file(QStringLiteral("gone.mp3")), true);
    EXPECT_FALSE(WriteTags(record, true, true, true, true, true, true, true, true));
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("gone.mp3"))));
}

TEST(WriteTags, AutomaticFadeIsWrittenAsMinusOne) {
    TestFolder folder;
    const QString song = MakeSong(QStringLiteral("mp3"), folder.path(), QStringLiteral("song"));
    TRecordStruct record;
    FillRecord(record, song, false);
    record.Fade1Manual = false; // Fade1 came from the automatic detection
    ASSERT_TRUE(WriteTags(record, false, true, true, true, true, true, true, true));
    // A fade that is not manual is written as -1, and WriteTags also sets -1 in the record it was
    // given, replacing 185000.
    EXPECT_EQ(record.Fade1, -1);
    EXPECT_EQ(ReadTags(song).CueData, QStringLiteral("MXRDATA,1200,-1,1,3000,170000,2"));
}

TEST(WriteTags, OnlyTheTrackDifferingStillWrites) {
    TestFolder folder;
    const QString song = MakeSong(QStringLiteral("mp3"), folder.path(), QStringLiteral("song"));
    TRecordStruct record;
    FillRecord(record, song, true);
    ASSERT_TRUE(WriteTags(record, false, true, true, true, true, true, true, true));
    record.Track = QStringLiteral("12");
    record.Artist = QStringLiteral("Not counted");
    // With force and every other flag off, the changed track alone still counts and triggers the
    // write.
    EXPECT_TRUE(WriteTags(record, false, false, false, false, false, false, false, false));
    const TTagInfo t = ReadTags(song);
    EXPECT_EQ(t.Track, QStringLiteral("12"));
    // Every field is written from the record, whatever the flags.
    EXPECT_EQ(t.Artist, QStringLiteral("Not counted"));
    // Only the track change is logged, from the 7 written before to 12.
    EXPECT_TRUE(ActionLogLines().last().endsWith(QStringLiteral(" - Track : [7] <> [12]")));
}

TEST(WriteTags, FlagsDecideWhatCounts) {
    TestFolder folder;
    const QString song = MakeSong(QStringLiteral("mp3"), folder.path(), QStringLiteral("song"));
    TRecordStruct record;
    FillRecord(record, song, true);
    ASSERT_TRUE(WriteTags(record, false, true, true, true, true, true, true, true));
    const qint64 writes = ActionLogLines().size();
    record.Artist = QStringLiteral("Other");
    record.Year = QStringLiteral("0");     // "0" never counts
    record.Genre = QStringLiteral("Rock"); // genre flag off
    record.Memo.clear();                   // an empty memo never counts
    // Artist, year, genre and memo all differ from the file, yet none of them counts, so nothing
    // is written and no action line is added.
    EXPECT_FALSE(WriteTags(record, false, true, true, true, true, false, true, false));
    EXPECT_EQ(ActionLogLines().size(), writes);
    EXPECT_EQ(ReadTags(song).Artist, QString::fromUtf8("Μίκης Θεοδωράκης"));
    // force writes although nothing counts; the year "0" leaves the file's year.
    EXPECT_TRUE(WriteTags(record, true, false, false, false, false, false, false, false));
    const TTagInfo t = ReadTags(song);
    EXPECT_EQ(t.Artist, QStringLiteral("Other"));
    EXPECT_EQ(t.Year, QStringLiteral("1999"));
    EXPECT_EQ(t.Genre, QStringLiteral("Rock"));
    EXPECT_EQ(t.Comment, QString());
}

TEST(WriteTags, ReplacesTheFileWholeKeepingModeAndTimes) {
    TestFolder folder;
    const QString song = MakeSong(QStringLiteral("mp3"), folder.path(), QStringLiteral("song"));
    // Owner read and write plus group and other read is mode 0644, which is checked after the
    // write.
    ASSERT_TRUE(QFile::setPermissions(song, QFile::ReadOwner | QFile::WriteOwner |
                                                QFile::ReadGroup | QFile::ReadOther));
    // Access time 1000000000 s and modification time 1200000000 s plus 500 ns; only the
    // modification time is checked afterwards.
    struct timespec times[2] = {{1000000000, 0}, {1200000000, 500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(song).constData(), times, 0), 0);
    // A second name for the old file: the write must never change the old file's bytes.
    const QString link = folder.file(QStringLiteral("old-link"));
    // A hard link shares the inode, so rewriting the song in place would show the new bytes
    // through the link too.
    ASSERT_EQ(::link(QFile::encodeName(song).constData(), QFile::encodeName(link).constData()), 0);
    const QByteArray before = folder.read(QStringLiteral("old-link"));

    TRecordStruct record;
    FillRecord(record, song, true);
    ASSERT_TRUE(WriteTags(record, false, true, true, true, true, true, true, true));
    EXPECT_EQ(folder.read(QStringLiteral("old-link")), before);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(song).constData(), &after), 0);
    // Masking with 07777 drops the file type bits, leaving permission and special bits.
    EXPECT_EQ(after.st_mode & 07777, 0644u);
    EXPECT_EQ(after.st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(after.st_mtim.tv_nsec, 500);
    // A link count of 1 shows the song is now a different inode from old-link, which still holds
    // the old one.
    EXPECT_EQ(after.st_nlink, 1u) << "the song is a new file";
    // Hidden files are listed too, so a temporary name starting with a dot is also caught.
    EXPECT_EQ(QDir(folder.path())
                  .entryList({QStringLiteral("*.mxrtmp")}, QDir::Files | QDir::Hidden)
                  .size(),
              0)
        << "no temporary file is left";
}

} // namespace
