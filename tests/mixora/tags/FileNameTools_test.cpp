/*
 * Tests the text helpers that turn tag and file texts into other values: splitting a file name
 * into artist and title, simplifying text for comparison, quoting values into SQL, and cleaning
 * whole paths or single names. Some checks go beyond comparing strings. A quoted hostile value is
 * inserted into a real SQLite database and read back, and cleaned names are created on disk, where
 * their canonical paths must stay under the intended root. DeleteToRecycleBin runs with HOME and
 * XDG_DATA_HOME redirected into a temp folder, so the trash it fills lies inside the test's own
 * files.
 */
#include "MixorTools.h"
#include "TempDir.h"
#include "ToolTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {
// Holds an input path and the expected artist and title, all as UTF-8 text.
struct NameCase {
    const char* path;
    const char* artist;
    const char* title;
};

class ParseFileNameCases : public ::testing::TestWithParam<NameCase> {};

TEST_P(ParseFileNameCases, FindsArtistAndTitle) {
    const auto& c = GetParam();
    const ParsedFileName parsed = ParseFileName(QString::fromUtf8(c.path));
    EXPECT_EQ(parsed.Artist, QString::fromUtf8(c.artist)) << c.path;
    EXPECT_EQ(parsed.Title, QString::fromUtf8(c.title)) << c.path;
}

// The expected results show the rules. A leading or second-place number of one or two digits is
// taken as a track; "123-Artist-Title" gives artist "123" and title "Artist". Underscores become
// spaces, extra pieces such as "Remix" are dropped, and a name with only one piece gives just a
// title.
INSTANTIATE_TEST_SUITE_P(
    Patterns, ParseFileNameCases,
    ::testing::Values(
        NameCase{"/music/03 - Artist - Title.mp3", "Artist", "Title"},   // track first
        NameCase{"/music/Album-12-Artist-Title.mp3", "Artist", "Title"}, // album, track
        NameCase{"/music/01-Album-Artist-Title.mp3", "Artist", "Title"}, // track, album
        NameCase{"Artist - Title.mp3", "Artist", "Title"},
        NameCase{"/my-music/Title.mp3", "", "Title"}, // a dash in the folder does not count
        NameCase{"Guns_N_Roses - Don't Cry.wma", "Guns N Roses", "Don't Cry"},
        NameCase{"Sinéad O'Connor - Nothing Compares 2 U.mp3", "Sinéad O'Connor",
                 "Nothing Compares 2 U"},
        NameCase{"Artist--Title.mp3", "Artist", "Title"}, // the empty piece is dropped
        NameCase{"Artist-Title-Remix.mp3", "Artist", "Title"},
        NameCase{"Artist -Title.mp3", "Artist ", "Title"}, // blanks at a piece's end stay
        NameCase{"123-Artist-Title.mp3", "123", "Artist"}, // three digits are no track
        NameCase{"Mr. Oizo - Flat Beat.mp3", "Mr. Oizo", "Flat Beat"},
        NameCase{"Artist - Title", "Artist", "Title"}, // no extension
        // Names whose pattern names a piece that is not there.
        NameCase{"Artist - .mp3", "Artist", ""}, NameCase{"Album-12--Title.mp3", "Title", ""},
        NameCase{"03 - .mp3", "03", ""}, NameCase{"-.mp3", "", ""}, NameCase{".mp3", "", ""}));

// Shared by the simplify, path and name suites as an input plus its expected output.
struct TextCase {
    const char* text;
    const char* expected;
};

class SimplifyCases : public ::testing::TestWithParam<TextCase> {};

TEST_P(SimplifyCases, AppliesTheComparisonTable) {
    const auto& c = GetParam();
    EXPECT_EQ(SimplifyForCompare(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected))
        << c.text;
}

// Expected: "&" and a lowercase "en" become "and", é, ë and è lose their accents, and brackets and
// punctuation are removed. Uppercase "EN" and "É" are left as they are.
INSTANTIATE_TEST_SUITE_P(
    Table, SimplifyCases,
    ::testing::Values(TextCase{"Simon & Garfunkel", "Simon and Garfunkel"},
                      TextCase{"Beyoncé (Live!)", "Beyonce Live"},
                      TextCase{"Zoë è [Remix]", "Zoe e Remix"},
                      TextCase{"Ella en Louis", "Ella and Louis"},
                      TextCase{"Don't Stop. Why?", "Dont Stop Why"},
                      // Matching is case-sensitive: capitals and other letters stay.
                      TextCase{"CAFÉ EN Hüsker Dü", "CAFÉ EN Hüsker Dü"}, TextCase{"", ""}));

// Single quotes are doubled, and the second argument set to true also lowercases, including
// non-ASCII capitals such as É. An empty string stays empty.
TEST(QuoteSQL, DoublesQuotesAndLowersOnRequest) {
    EXPECT_EQ(QuoteSQL("Don't"), "Don''t");
    EXPECT_EQ(QuoteSQL("Don't", true), "don''t");
    EXPECT_EQ(QuoteSQL("''"), "''''");
    EXPECT_EQ(QuoteSQL(QString::fromUtf8("ÉLAN's"), true), QString::fromUtf8("élan''s"));
    EXPECT_EQ(QuoteSQL(""), "");
}

// A value quoted into a statement stays a value, whatever it holds.
TEST(QuoteSQL, QuotedTextIsStoredAsDataInARealDatabase) {
    TestFolder home;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(home.file("songs.db").toUtf8().constData(), &db), SQLITE_OK);
    auto exec = [db](const QString& sql) {
        return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    };
    ASSERT_EQ(exec("create table MP3 (Artist text)"), SQLITE_OK);

    // The value holds a quote, a closing parenthesis, a second statement and a comment marker.
    // Once quoted, the insert must succeed and the stored text must equal the input exactly.
    const QString hostile = QString::fromUtf8("O'Brien'); drop table MP3; --' Ünï");
    EXPECT_EQ(exec("insert into MP3 (Artist) values ('" + QuoteSQL(hostile) + "')"), SQLITE_OK);

    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "select Artist from MP3", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))),
              hostile);
    // SQLITE_DONE after a single row shows the insert added exactly one row.
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

class SafeFileNameCases : public ::testing::TestWithParam<TextCase> {};

TEST_P(SafeFileNameCases, CleansThePath) {
    const auto& c = GetParam();
    EXPECT_EQ(SafeFileName(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
}

// In the file name, "?" becomes "_" and ":" becomes ";". In folder parts ":" is kept. <, >, |,
// quotes, * and backslash become "_". A whole "." or ".." component turns into underscores, while
// "...mp3" and a trailing slash are kept.
INSTANTIATE_TEST_SUITE_P(
    Paths, SafeFileNameCases,
    ::testing::Values(TextCase{"/music/What? Is: It.mp3", "/music/What_ Is; It.mp3"},
                      TextCase{"/music/a<b>|\"c\"*\\d.mp3", "/music/a_b___c__d.mp3"},
                      // In folders ":" and the separators stay; the others go.
                      TextCase{"/mnt/c:/Mu*sic?/x:y.mp3", "/mnt/c:/Mu_sic_/x;y.mp3"},
                      TextCase{"/music/../x.mp3", "/music/__/x.mp3"},
                      TextCase{"/music/./..", "/music/_/__"},
                      TextCase{"/music/...mp3", "/music/...mp3"},
                      TextCase{"x?.mp3", "x_.mp3"}, // no folder: none is added
                      TextCase{"/music/Genre/", "/music/Genre/"}));

class SafeFileNamePartCases : public ::testing::TestWithParam<TextCase> {};

TEST_P(SafeFileNamePartCases, CleansOneName) {
    const auto& c = GetParam();
    EXPECT_EQ(SafeFileNamePart(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
}

// For a single name, "/" and "\" are removed entirely rather than replaced, "." and ".." become
// underscores, and "..." is kept.
INSTANTIATE_TEST_SUITE_P(Names, SafeFileNamePartCases,
                         ::testing::Values(TextCase{"AC/DC - What? Is: It", "ACDC - What_ Is; It"},
                                           TextCase{"a\\b", "ab"}, TextCase{"..", "__"},
                                           TextCase{".", "_"}, TextCase{"/..", "__"},
                                           TextCase{"...", "..."}, TextCase{"", ""}));

TEST(SafeFileNamePart, NulIsReplacedSoThePathIsNotCutShort) {
    // A NUL character becomes "_" in a single name and in every part of a full path.
    EXPECT_EQ(SafeFileNamePart(QString("x") + QChar(0) + "y"), "x_y");
    EXPECT_EQ(SafeFileName(QString("/m") + QChar(0) + "/x" + QChar(0) + ".mp3"), "/m_/x_.mp3");
}

// Names made from hostile tag texts stay inside the folder they were meant
// for, as files of their own.
TEST(SafeFileNamePart, TagTextNeverLeavesItsFolder) {
    TestFolder home;
    // Every album and title pair is tried, each under its own libN root so no case can collide
    // with another. The folder is the cleaned album plus a slash, and the whole folder path is
    // then cleaned again.
    const QStringList tags{"AC/DC", "..", ".", "../../etc", "a:b", "x\"y\"*", "/"};
    int n = 0;
    for (const QString& album : tags) {
        for (const QString& title : {QString("t"), QString(".."), QString("/x/")}) {
            const QString root = home.file(QString("lib%1").arg(++n));
            ASSERT_TRUE(QDir().mkpath(root));
            const QString folder = SafeFileName(root + "/" + SafeFileNamePart(album) + "/");
            const QString path = folder + SafeFileNamePart(title);
            ASSERT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
            const QFileInfo info(path);
            EXPECT_TRUE(info.isFile()) << path.toStdString();
            // Canonical paths resolve any ".." or links, so a name that escaped its root would
            // fail this prefix test.
            EXPECT_TRUE(info.canonicalFilePath().startsWith(QDir(root).canonicalPath() + "/"))
                << album.toStdString() << " / " << title.toStdString();
        }
    }
}

TEST(DeleteToRecycleBin, MovesTheFileToTheUsersTrash) {
    TestFolder home;
    // ScopedEnv redirects both variables for this test only, so the trash used is the one inside
    // the temp folder.
    ScopedEnv homeVar("HOME", home.file("user").toLocal8Bit());
    ScopedEnv data("XDG_DATA_HOME", home.file("user/.local/share").toLocal8Bit());
    ASSERT_TRUE(QDir().mkpath(home.file("user/.local/share")));

    // Quotes and non-ASCII letters in the name check that it reaches the trash unchanged.
    const QString name = QString::fromUtf8("Don't \"Stop\" Ünï.mp3");
    const QString song = home.write(name, "ID3 song bytes");
    EXPECT_TRUE(DeleteToRecycleBin(song));
    EXPECT_FALSE(QFile::exists(song));

    // The freedesktop trash layout keeps the content under files/ and a .trashinfo file of the
    // same name under info/.
    const QString trash = home.file("user/.local/share/Trash");
    QFile kept(trash + "/files/" + name);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << "not in the trash";
    EXPECT_EQ(kept.readAll(), "ID3 song bytes");
    const QString info =
        QString::fromUtf8(home.read("user/.local/share/Trash/info/" + name + ".trashinfo"));
    EXPECT_TRUE(info.contains("[Trash Info]")) << info.toStdString();
}

TEST(DeleteToRecycleBin, MissingFileOrAFolderIsNotTouched) {
    TestFolder home;
    ScopedEnv homeVar("HOME", home.file("user").toLocal8Bit());
    ScopedEnv data("XDG_DATA_HOME", home.file("user/.local/share").toLocal8Bit());
    // A missing file and a folder both return false. The folder must still exist, and no Trash
    // folder may be created.
    EXPECT_FALSE(DeleteToRecycleBin(home.file("missing.mp3")));
    ASSERT_TRUE(QDir().mkpath(home.file("Peaks")));
    EXPECT_FALSE(DeleteToRecycleBin(home.file("Peaks")));
    EXPECT_TRUE(QDir(home.file("Peaks")).exists());
    EXPECT_FALSE(QDir(home.file("user/.local/share/Trash")).exists());
}
} // namespace
