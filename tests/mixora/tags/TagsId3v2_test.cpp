// The ID3v2 side of the tags: the bytes written, and what reading makes of the frames
// other programs write (genre numbers, scaled tempos, the cue data, names).
#include "TagTestSupport.h"
#include "TagTexts.h"
#include "TempDir.h"
#include "uMP3Tag_Mixora.h"
#include "uRecordStruct.h"

#include <QFile>
#include <gtest/gtest.h>

#include <taglib/commentsframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

namespace {

// A fixed identity in braces that IsMP3GUID is expected to accept; several tests compare against
// it.
const char* const Guid = "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";

// Goes through a wide string so that non-Latin text reaches TagLib intact.
TagLib::String T(const QString& s) {
    return TagLib::String(s.toStdWString());
}

// Tags as another program writes them, with TagLib.
void AddFrames(const QString& song, const QList<std::pair<const char*, QString>>& frames,
               TagLib::ID3v2::Version version = TagLib::ID3v2::v3) {
    // The false stops TagLib from reading audio properties, which only tag edits do not need.
    TagLib::MPEG::File file(QFile::encodeName(song).constData(), false);
    for (const auto& [id, text] : frames) {
        // A "COMM" entry puts its text in the comment's description with "old" as its content, the
        // way the old MIXOR_ cue descriptors appear.
        if (QByteArray(id) == "COMM") {
            auto* comm = new TagLib::ID3v2::CommentsFrame();
            comm->setLanguage("eng");
            comm->setDescription(T(text));
            comm->setText("old");
            file.ID3v2Tag(true)->addFrame(comm);
        } else {
            auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
            frame->setText(T(text));
            file.ID3v2Tag(true)->addFrame(frame);
        }
    }
    // StripNone keeps any other tag in the file; the version argument lets a test write v4 to see
    // it turned into v3.
    ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, version));
}

const RawFrame* Find(const QList<RawFrame>& frames, const char* id) {
    for (const RawFrame& f : frames)
        if (f.id == id)
            return &f;
    return nullptr;
}

// UTF-16 little-endian after an FF FE byte-order mark, one code unit per QChar and no terminator;
// a character outside the BMP goes as its two surrogate units.
QByteArray Utf16WithBom(const QString& text) {
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

TEST(Id3v2Bytes, VersionThreeWithTheFramesAsOlderReadersExpect) {
    TestFolder folder;
    const QString song = MakeSong(QStringLiteral("mp3"), folder.path(), QStringLiteral("song"));
    // Seven comment descriptors that must all be gone after the write, as the loop below checks.
    const char* const old[] = {"MIXOR_MXRDATA", "MIXOR_CUE1",  "MIXOR_FADE1", "MIXOR_FT1",
                               "MIXOR_CUE2",    "MIXOR_FADE2", "MIXOR_FT2"};
    QList<std::pair<const char*, QString>> frames{{"TENC", QStringLiteral("Kept Encoder")},
                                                  {"TBPM", QStringLiteral("99")}};
    for (const char* d : old)
        frames.append({"COMM", QLatin1String(d)});
    // Written as v4 so the test can prove that a write turns the tag into v3.
    AddFrames(song, frames, TagLib::ID3v2::v4);
    const QString audio = AudioHash(song);

    TRecordStruct r;
    r.Filename = song;
    r.Artist = QString::fromUtf8("Μίκης 東京");
    r.Title = QStringLiteral("Title");
    r.Album = QString::fromUtf8("Café");
    r.Year = QStringLiteral("1999");
    r.BPM = QStringLiteral("128.5");
    r.Memo = QStringLiteral("Nice");
    r.MP3GUID = QLatin1String(Guid);
    ASSERT_TRUE(WriteTags(r, false, true, true, true, true, true, true, true));

    const QByteArray bytes = folder.read(QStringLiteral("song.mp3"));
    QList<RawFrame> raw;
    // The version byte is 3 although the tag was v4 before the write.
    ASSERT_EQ(RawId3v2(bytes, &raw), 3);
    int tbpm = 0;
    for (const RawFrame& f : raw) {
        // Counted, because a second TBPM would mean the old frame was left beside the new one.
        tbpm += f.id == "TBPM";
        EXPECT_FALSE(f.data.contains("MIXOR_")) << "old cue frame left: " << f.data.toStdString();
        // TDRC is the v4 date frame; in v3 the year goes in TYER, checked below.
        EXPECT_NE(f.id, QByteArray("TDRC"));
    }
    EXPECT_EQ(tbpm, 1);
    ASSERT_TRUE(Find(raw, "TBPM"));
    // Encoding byte 1 (UTF-16 with BOM), then "128.5" and a two-byte zero terminator; the tempo is
    // stored as UTF-16 even though it is plain ASCII.
    EXPECT_EQ(Find(raw, "TBPM")->data,
              QByteArray("\x01", 1) + Utf16WithBom(QStringLiteral("128.5")) + QByteArray(2, '\0'));
    ASSERT_TRUE(Find(raw, "COMM"));
    // Encoding 0, the language as "ENG" in capitals, an empty description ended by a zero byte,
    // then the text.
    EXPECT_EQ(Find(raw, "COMM")->data, QByteArray("\0ENG\0Nice", 9));
    ASSERT_TRUE(Find(raw, "TPE1"));
    EXPECT_EQ(Find(raw, "TPE1")->data.left(1), QByteArray("\x01", 1));
    // startsWith, since a terminator may follow the text.
    EXPECT_TRUE(Find(raw, "TPE1")->data.mid(1).startsWith(Utf16WithBom(r.Artist)));
    ASSERT_TRUE(Find(raw, "TALB"));
    // Latin-1 with encoding 0: é is the single byte E9.
    EXPECT_EQ(Find(raw, "TALB")->data, QByteArray("\0Caf\xE9", 5));
    ASSERT_TRUE(Find(raw, "TYER"));
    // The year goes in TYER as Latin-1 text.
    EXPECT_EQ(Find(raw, "TYER")->data, QByteArray("\0"
                                                  "1999",
                                                  5));
    ASSERT_TRUE(Find(raw, "TCOM"));
    EXPECT_EQ(Find(raw, "TCOM")->data,
              QByteArray("\0", 1) + QByteArray("MXRDATA,-1,-1,-1,-1,-1,-1,") + Guid);
    ASSERT_TRUE(Find(raw, "TENC")) << "frames the system does not use are kept";
    // An ID3v1 tag would fill the last 128 bytes and start with "TAG".
    EXPECT_NE(bytes.right(128).left(3), QByteArray("TAG")) << "no ID3v1 tag is written";
    EXPECT_EQ(AudioHash(song), audio);
    const TTagInfo t = ReadTags(song);
    EXPECT_EQ(t.Artist, r.Artist);
    EXPECT_EQ(t.Album, r.Album);
    EXPECT_EQ(t.BPM, r.BPM);
}

TEST(Id3v2Bytes, ANonLatinCommentIsWrittenAsUtf16) {
    TestFolder folder;
    const QString song = MakeSong(QStringLiteral("mp3"), folder.path(), QStringLiteral("song"));
    TRecordStruct r;
    r.Filename = song;
    r.Memo = QString::fromUtf8("Ψ intro");
    ASSERT_TRUE(WriteTags(r, false, false, true, false, false, false, false, false));
    QList<RawFrame> raw;
    ASSERT_EQ(RawId3v2(folder.read(QStringLiteral("song.mp3")), &raw), 3);
    ASSERT_TRUE(Find(raw, "COMM"));
    EXPECT_TRUE(Find(raw, "COMM")
                    ->data.startsWith(QByteArray("\x01"
                                                 "ENG",
                                                 4)));
    EXPECT_EQ(ReadTags(song).Comment, r.Memo);
}

TEST(Id3v2Read, GenreNumbersBecomeNames) {
    // Numbers in parentheses, in brackets or bare become the genre name; numbers with no name
    // ("(200)", "(1234567)") and plain names stay as written; a number followed by text takes the
    // number's name.
    const std::pair<const char*, const char*> cases[] = {{"(0)", "Blues"},
                                                         {"(13)", "Pop"},
                                                         {"13", "Pop"},
                                                         {"[017]", "Rock"},
                                                         {"(200)", "(200)"},
                                                         {"(147)", "Synthpop"},
                                                         {"Nederpop", "Nederpop"},
                                                         {"(13)Rock and Roll", "Pop"},
                                                         {"(1234567)", "(1234567)"}};
    TestFolder folder;
    for (const auto& [tcon, expected] : cases) {
        SCOPED_TRACE(tcon);
        EXPECT_EQ(CleanGenre(QLatin1String(tcon)), QLatin1String(expected));
        const QString song =
            MakeSong(QStringLiteral("mp3"), folder.path(), QStringLiteral("genre"));
        AddFrames(song, {{"TCON", QLatin1String(tcon)}});
        EXPECT_EQ(ReadTags(song).Genre, QLatin1String(expected));
        // A write that does not change the genre leaves the file's text as it was.
        TRecordStruct r;
        r.Filename = song;
        r.Genre = QLatin1String(expected);
        r.Title = QStringLiteral("Other");
        // The genre is written back as read, so the raw TCON must still hold the original text,
        // not the name.
        ASSERT_TRUE(WriteTags(r, false, false, false, false, false, true, true, false));
        QList<RawFrame> raw;
        ASSERT_EQ(RawId3v2(folder.read(QStringLiteral("genre.mp3")), &raw), 3);
        ASSERT_TRUE(Find(raw, "TCON"));
        if (QByteArray(tcon) != "13") { // TagLib writes a bare number as "(13)"
            EXPECT_EQ(Find(raw, "TCON")->data, QByteArray("\0", 1) + tcon);
        }
        EXPECT_EQ(ReadTags(song).Genre, QLatin1String(expected));
    }
}

TEST(Id3v2Read, TempoCleanUp) {
    // A five-digit tempo gets a dot before its last two digits ("12850" gives "128.50") and a
    // four-digit one before its last digit ("2950" gives "295.0"); shorter values stay, a comma
    // becomes a dot and "0" becomes empty.
    const std::pair<const char*, const char*> cases[] = {
        {"12850", "128.50"}, {"1285", "128.5"},  {"128.5", "128.5"}, {"128", "128"},
        {"95", "95"},        {"128,5", "128.5"}, {"0", ""},          {"2950", "295.0"}};
    TestFolder folder;
    for (const auto& [tbpm, expected] : cases) {
        SCOPED_TRACE(tbpm);
        const QString song =
            MakeSong(QStringLiteral("mp3"), folder.path(), QStringLiteral("tempo"));
        AddFrames(song, {{"TBPM", QLatin1String(tbpm)}});
        EXPECT_EQ(ReadTags(song).BPM, QLatin1String(expected));
    }
}

TEST(Id3v2Read, CueDataWithIdentityImports) {
    TestFolder folder;
    const QString song = MakeSong(QStringLiteral("mp3"), folder.path(), QStringLiteral("cue"));
    // Field order, by the checks below: Cue1, Fade1, FadeType1, Cue2, Fade2, FadeType2, then the
    // identity.
    const QString cue = QStringLiteral("MXRDATA,1200,185000,1,-1,-1,-1,") + Guid;
    AddFrames(song, {{"TCOM", cue}});
    const TTagInfo t = ReadTags(song);
    ASSERT_EQ(t.CueData, cue);

    TRecordStruct r;
    r.Filename = song;
    // The callback says no other song holds the identity, so the file's identity is taken.
    ASSERT_EQ(ApplyCueData(t.CueData, r, [](const QString&) { return false; }),
              TCueDataResult::Applied);
    EXPECT_EQ(r.Cue1, 1200);
    EXPECT_EQ(r.Fade1, 185000);
    EXPECT_TRUE(r.Fade1Manual);
    EXPECT_EQ(r.FadeType1, 1);
    EXPECT_EQ(r.Cue2, -1);
    EXPECT_EQ(r.Fade2, -1);
    EXPECT_FALSE(r.Fade2Manual);
    EXPECT_EQ(r.FadeType2, -1);
    EXPECT_EQ(r.MP3GUID, QLatin1String(Guid));
}

TEST(CueData, TheIdentityIsTakenOnlyWhenItIsOneAndFree) {
    struct Case {
        const char* text;
        bool taken;
        TCueDataResult result;
        bool keepsIdentity;
    };
    const QString guid = QLatin1String(Guid);
    // Each case gives the text, whether the callback reports the identity taken, the expected
    // result and whether the file's identity must be kept. Blanks around the identity are trimmed;
    // a text that is not a GUID, a missing field or an extra field gives a new identity; quoted
    // values still apply; five values, lower case or an empty text are not cue data; a value that
    // is not a number is invalid.
    const Case cases[] = {
        {"MXRDATA,1,2,3,4,5,6,{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}", false,
         TCueDataResult::Applied, true},
        {"MXRDATA,1,2,3,4,5,6, {0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9} ", false,
         TCueDataResult::Applied, true},
        // another song of the library has it: a copied file must not share its row's identity
        {"MXRDATA,1,2,3,4,5,6,{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}", true,
         TCueDataResult::Applied, false},
        {"MXRDATA,1,2,3,4,5,6,x' or '1'='1", false, TCueDataResult::Applied, false},
        {"MXRDATA,1,2,3,4,5,6", false, TCueDataResult::Applied, false},
        {"MXRDATA,1,2,3,4,5,6,{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9},9", false,
         TCueDataResult::Applied, false},
        {"\"MXRDATA\",\"1\",2,3,4,5,6", false, TCueDataResult::Applied, false},
        {"MXRDATA,1,2,3,4,5", false, TCueDataResult::NotCueData, false},
        {"mxrdata,1,2,3,4,5,6", false, TCueDataResult::NotCueData, false},
        {"MXRDATA,a,2,3,4,5,6", false, TCueDataResult::Invalid, false},
        {"", false, TCueDataResult::NotCueData, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TRecordStruct r;
        r.Filename = QStringLiteral("/music/x.mp3");
        r.MP3GUID = QStringLiteral("{11111111-1111-1111-1111-111111111111}");
        QString asked;
        bool made = false;
        // The last argument reports whether a new identity was made instead of the file's one
        // being taken.
        const TCueDataResult result = ApplyCueData(
            QLatin1String(c.text), r,
            [&](const QString& id) {
                asked = id;
                return c.taken;
            },
            &made);
        EXPECT_EQ(result, c.result);
        // On any result but Applied the record must be untouched: no cue set and the old identity
        // still there.
        if (result != TCueDataResult::Applied) {
            EXPECT_EQ(r.Cue1, -1);
            EXPECT_EQ(r.MP3GUID, QStringLiteral("{11111111-1111-1111-1111-111111111111}"));
            continue;
        }
        EXPECT_EQ(r.Cue1, 1);
        EXPECT_EQ(r.FadeType2, 6);
        EXPECT_TRUE(IsMP3GUID(r.MP3GUID));
        EXPECT_EQ(r.MP3GUID == guid, c.keepsIdentity);
        // A new identity is made exactly when the file's one is not kept.
        EXPECT_EQ(made, !c.keepsIdentity);
        EXPECT_NE(r.MP3GUID, QStringLiteral("{11111111-1111-1111-1111-111111111111}"));
    }
}

TEST(Id3v2Read, NamesFromTheFileNameWithoutTags) {
    // Without tags the name splits at its first " - " or "_": the artist comes before it and the
    // rest, separators and all, is the title.
    const std::pair<const char*, const char*> names[] = {
        {"Artist_Title.mp3", "Title"},
        {"Artist - Title.mp3", "Title"},
        {"Artist - Title - Live.mp3", "Title - Live"},
        {"Artist_Title_Two.mp3", "Title_Two"}};
    TestFolder folder;
    for (const auto& [name, title] : names) {
        SCOPED_TRACE(name);
        const QString song = MakeSong(QStringLiteral("mp3"), folder.path(), QLatin1String(name));
        const TTagInfo t = ReadTags(song);
        EXPECT_EQ(t.Artist, QStringLiteral("Artist"));
        EXPECT_EQ(t.Title, QLatin1String(title));
        EXPECT_EQ(t.CueData, QLatin1String(DefaultCueData));
    }
}

TEST(Id3v2Read, Id3v1FillsOnlyWhatIsEmpty) {
    TestFolder folder;
    // The name alone would give "Name" as the artist; the ID3v1 tag added below must take its
    // place.
    const QString song =
        MakeSong(QStringLiteral("mp3"), folder.path(), QStringLiteral("Name - Other"));
    AddFrames(song, {{"TIT2", QStringLiteral("V2 Title")}, {"TCON", QStringLiteral("unknown")}});
    {
        TagLib::MPEG::File file(QFile::encodeName(song).constData(), false);
        TagLib::ID3v1::Tag* v1 = file.ID3v1Tag(true);
        v1->setTitle("V1 Title");
        v1->setArtist("V1 Artist");
        v1->setYear(1985);
        // Genre 17 is expected to read as "Rock", as in the genre test above.
        v1->setGenreNumber(17);
        // Blanks around the comment are trimmed on reading.
        v1->setComment("  v1 comment ");
        ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v1, TagLib::File::StripNone));
    }
    const TTagInfo t = ReadTags(song);
    EXPECT_EQ(t.Title, QStringLiteral("V2 Title"));
    EXPECT_EQ(t.Artist, QStringLiteral("V1 Artist")) << "with an ID3v1 tag the name is not used";
    EXPECT_EQ(t.Year, QStringLiteral("1985"));
    EXPECT_EQ(t.Genre, QStringLiteral("Rock"));
    EXPECT_EQ(t.Comment, QStringLiteral("v1 comment"));
    // A write keeps the ID3v1 tag as it was and adds none.
    TRecordStruct r;
    r.Filename = song;
    r.Title = QStringLiteral("New");
    ASSERT_TRUE(WriteTags(r, false, false, false, false, false, false, true, false));
    // The last 128 bytes still start with "TAG" and the old v1 title, so the ID3v1 tag was neither
    // removed nor rewritten.
    EXPECT_EQ(folder.read(QStringLiteral("Name - Other.mp3")).right(128).left(11),
              QByteArray("TAGV1 Title"));
}

TEST(Id3v2Read, OutsideTextFitsTheSongTableAndTheLog) {
    TestFolder folder;
    const QString song = MakeSong(QStringLiteral("mp3"), folder.path(), QStringLiteral("long"));
    const QString longArtist = QString(150, QLatin1Char('A'));
    // Texts longer or stranger than the song table takes: a 150-character artist, a title with a
    // zero character inside it, a full date and a tempo with extra zeros.
    AddFrames(song, {{"TPE1", longArtist},
                     {"TIT2", QStringLiteral("Abc") + QChar(0) + QStringLiteral("junk")},
                     {"TDRC", QStringLiteral("2003-05-01")},
                     {"TBPM", QStringLiteral("128.50000")}});
    {
        TagLib::MPEG::File file(QFile::encodeName(song).constData(), false);
        auto* comm = new TagLib::ID3v2::CommentsFrame();
        // CR LF inside the comment, which must not reach the table as a line break.
        comm->setText("line one\r\nline two");
        file.ID3v2Tag(true)->addFrame(comm);
        ASSERT_TRUE(
            file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3));
    }
    const TTagInfo t = ReadTags(song);
    // The artist is cut to 100 characters.
    EXPECT_EQ(t.Artist, QString(100, QLatin1Char('A')));
    // The title ends at the zero character.
    EXPECT_EQ(t.Title, QStringLiteral("Abc"));
    EXPECT_EQ(t.Year, QStringLiteral("2003"));
    // The tempo keeps two decimals: "128.50000" gives "128.50".
    EXPECT_EQ(t.BPM, QStringLiteral("128.50"));
    // CR and LF each become a comma, so "\r\n" gives ",,".
    EXPECT_EQ(t.Comment, QStringLiteral("line one,,line two"));

    // A write for another field leaves the longer text in the file as it is.
    TRecordStruct r;
    r.Filename = song;
    r.Artist = t.Artist;
    // A newline in the title, which the action log must show as a blank so the entry stays on one
    // line.
    r.Title = QStringLiteral("Line\nbreak");
    r.Year = t.Year;
    const int lines = ActionLogLines().size();
    ASSERT_TRUE(WriteTags(r, false, false, false, false, false, false, true, true));
    TagLib::MPEG::File file(QFile::encodeName(song).constData(), false);
    // The artist passed in equals the cut text that was read, so the write leaves the file's full
    // 150-character artist in place.
    EXPECT_EQ(QString::fromStdWString(file.ID3v2Tag()->artist().toWString()), longArtist);
    ASSERT_EQ(ActionLogLines().size(), lines + 1) << "one log line, whatever the texts hold";
    EXPECT_TRUE(ActionLogLines().last().contains(QStringLiteral("[Line break]")));
}

} // namespace
