/*
 * Tests IniFile, which loads settings from a file path or from bytes, answers reads with section
 * and key names matched without regard to case, and edits its lines in place. Comments, unknown
 * keys, blank lines and order are kept: a changed key keeps its line, a new key goes after its
 * section's last key, and a new section goes at the end. UpdateFile writes a new file and renames
 * it over the old one; failures are reported through errorString. Further tests fix how integers,
 * booleans, floats and colours are parsed, and how encodings, line ends and a byte order mark are
 * handled.
 */
#include "IniFile.h"

#include "TempDir.h"

#include <QDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds an IniFile from bytes in memory, with no file name. Such an object cannot be saved (see
// DownloadedDataHasNoFileToWrite), so tests that use it check the result through text().
IniFile fromText(const char* text) {
    IniFile ini;
    ini.loadFromData(QByteArray(text));
    return ini;
}

// toData gives the bytes that UpdateFile would write, so the layout can be compared without
// touching the disk.
std::string text(const IniFile& ini) {
    return ini.toData().toStdString();
}

} // namespace

TEST(IniFile, WriteBackKeepsCommentsUnknownKeysAndOrder) {
    // TestFolder gives the test its own directory: write creates a file there and returns its
    // path, and read returns the file's bytes.
    TestFolder dir;
    const QString path = dir.write("Mixora.ini", "; written by hand\n"
                                                 "[Interface]\n"
                                                 "ShowHints = 1\n"
                                                 "SomeoneElsesKey=kept\n"
                                                 "MouseWheelLines=3\n"
                                                 "\n"
                                                 "; players follow\n"
                                                 "[Players]\n"
                                                 "ShortBreak=100\n"
                                                 "[Unknown]\n"
                                                 "x=y\n");
    IniFile ini(path);
    EXPECT_EQ(ini.fileName(), path);
    // An empty errorString after construction means the file was read; later tests rely on it
    // being non-empty when loading fails.
    ASSERT_TRUE(ini.errorString().isEmpty());

    // The line is rewritten as "MouseWheelLines=5" with the file's own spelling, while untouched
    // lines such as "ShowHints = 1" keep their spacing.
    ini.WriteInteger("interface", "mousewheellines", 5); // changed in place, name as in file
    // The new key goes right after MouseWheelLines, before the blank line and the comment that
    // precede [Players], so that comment stays with the section it introduces.
    ini.WriteBool("Interface", "BigFont", true);         // new: after the section's last key
    ini.WriteBool("Players", "NoClip", false);
    // Output does not exist yet, so its header and key are appended after [Unknown], the last
    // section in the file.
    ini.WriteString("Output", "SlowFadeSpeed", "7"); // new section at the end
    ASSERT_TRUE(ini.UpdateFile()) << ini.errorString().toStdString();

    EXPECT_EQ(dir.read("Mixora.ini").toStdString(), "; written by hand\n"
                                                    "[Interface]\n"
                                                    "ShowHints = 1\n"
                                                    "SomeoneElsesKey=kept\n"
                                                    "MouseWheelLines=5\n"
                                                    "BigFont=1\n"
                                                    "\n"
                                                    "; players follow\n"
                                                    "[Players]\n"
                                                    "ShortBreak=100\n"
                                                    "NoClip=0\n"
                                                    "[Unknown]\n"
                                                    "x=y\n"
                                                    "[Output]\n"
                                                    "SlowFadeSpeed=7\n");

    // Reloading from disk proves that the written bytes parse back to the same values.
    const IniFile again(path);
    EXPECT_EQ(again.ReadInteger("Interface", "MouseWheelLines", 1), 5);
    EXPECT_TRUE(again.ReadBool("Interface", "BigFont", false));
    EXPECT_TRUE(again.ReadBool("Interface", "ShowHints", false));
    EXPECT_EQ(again.ReadString("Output", "SlowFadeSpeed"), "7");
}

TEST(IniFile, NamesMatchWithoutRegardToCaseIncludingLatinLetters) {
    // Case folding covers accented Latin letters too: É matches é and Ö matches ö, both in section
    // names and in key names.
    IniFile ini = fromText("[Interface]\nShowHints=1\n[\u00C9t\u00E9]\nGR\u00D6SSE=42\n");
    EXPECT_TRUE(ini.ReadBool("INTERFACE", "showhints", false));
    EXPECT_TRUE(ini.SectionExists("interface"));
    EXPECT_EQ(ini.ReadInteger(u"\u00C9T\u00C9"_qs, u"Gr\u00F6sse"_qs, 0), 42);
    // Names are compared whole, so a prefix of a key or of a section does not match.
    EXPECT_FALSE(ini.ValueExists("Interface", "ShowHint"));
    EXPECT_FALSE(ini.SectionExists("Interfac"));

    // Matched without regard to case, the existing line is updated and keeps its spelling "GRÖSSE"
    // under "[Été]".
    ini.WriteInteger(u"\u00E9t\u00E9"_qs, u"gr\u00F6sse"_qs, 7);
    EXPECT_EQ(text(ini), "[Interface]\nShowHints=1\n[\u00C9t\u00E9]\nGR\u00D6SSE=7\n");
}

TEST(IniFile, ValueIsEverythingAfterTheFirstEqualsSignTrimmed) {
    // The key ends at the first '=', so the ">=" inside the SQL condition stays in the value.
    // Blanks, tabs and the control character before "x" are trimmed.
    const IniFile ini = fromText("[Database]\n"
                                 "AlwaysSQLString=Genre='Pop' and BPM>=120\n"
                                 "  BasePath  =  MP3 Songs \t\n"
                                 "AutoImportDir=\n"
                                 "Padded=\x01 x \x7F\n"
                                 "=no name\n"
                                 "no equals sign\n");
    EXPECT_EQ(ini.ReadString("Database", "AlwaysSQLString"), "Genre='Pop' and BPM>=120");
    EXPECT_EQ(ini.ReadString("Database", "BasePath"), "MP3 Songs");
    // Present but empty is not missing.
    EXPECT_TRUE(ini.ValueExists("Database", "AutoImportDir"));
    EXPECT_EQ(ini.ReadString("Database", "AutoImportDir", "default"), "");
    EXPECT_EQ(ini.ReadString("Database", "Padded"), "x \x7F"); // DEL is not blank
    // Lines with an empty name or without '=' give no key, so only four names are listed.
    EXPECT_EQ(ini.ReadSection("Database"),
              QStringList({"AlwaysSQLString", "BasePath", "AutoImportDir", "Padded"}));
}

TEST(IniFile, WrittenValueReadsTheSameInMemoryAndAfterReload) {
    TestFolder dir;
    // file only names a path in the folder; nothing exists there yet, so the IniFile starts empty.
    const QString path = dir.file("Mixora.ini");
    IniFile ini(path);
    const struct {
        const char* key;
        QString written;
        QString read;
    } cases[] = {
        {"Plain", "MP3", "MP3"},
        {"Equals", "a=b=c", "a=b=c"},
        {"Spaces", "  padded  ", "padded"},
        {"Unicode", u"Beyonc\u00E9 \u20AC"_qs, u"Beyonc\u00E9 \u20AC"_qs},
        // A line break must not end the entry: the rest would be read as a line of its
        // own, here a section and a key nobody wrote.
        {"Injected", "x\n[Interface]\r\nAdminMode=1", "x [Interface] AdminMode=1"},
        {"Empty", "", ""},
    };
    // Each value is normalised as it is written, and memory already holds that form: outer spaces
    // are trimmed, and each line break becomes one space, with "\r\n" counting as a single break,
    // as "x [Interface] AdminMode=1" shows.
    for (const auto& c : cases) {
        ASSERT_TRUE(ini.WriteString("Database", c.key, c.written)) << c.key;
        EXPECT_EQ(ini.ReadString("Database", c.key, "?"), c.read) << c.key;
    }
    ASSERT_TRUE(ini.UpdateFile());
    const IniFile again(path);
    for (const auto& c : cases)
        EXPECT_EQ(again.ReadString("Database", c.key, "?"), c.read) << c.key;
    // After reloading, the text that tried to open [Interface] is still part of one value, so
    // Database is the only section.
    EXPECT_EQ(again.ReadSections(), QStringList{"Database"});
    EXPECT_FALSE(again.ValueExists("Interface", "AdminMode"));
}

TEST(IniFile, NamesThatCouldNotBeReadBackAreRefused) {
    IniFile ini = fromText("[A]\nk=1\n");
    const struct {
        const char* section;
        const char* key;
    } cases[] = {
        {"A", ""},   {"A", "   "},  {"A", "a=b"}, {"A", ";k"},
        {"A", "[k"}, {"A", "k\nj"}, {"A]", "k"},  {"A\r\nB", "k"},
    };
    // Each case is refused: an empty or blank key, '=' in a key, a key starting with ';' or '[',
    // ']' in a section name, and line breaks in either name.
    for (const auto& c : cases)
        EXPECT_FALSE(ini.WriteString(c.section, c.key, "v")) << c.section << "/" << c.key;
    // A refused write leaves the contents exactly as they were.
    EXPECT_EQ(text(ini), "[A]\nk=1\n");
    // Surrounding blanks are not part of a name.
    EXPECT_TRUE(ini.WriteString(" A ", " k ", "2"));
    // After trimming, " k " matches the existing key, so its line is updated rather than a second
    // one added.
    EXPECT_EQ(text(ini), "[A]\nk=2\n");
}

TEST(IniFile, FirstOfDuplicateKeysIsReadAndWrittenAndSectionsMerge) {
    IniFile ini = fromText("[A]\n"
                           "Key=first\n"
                           "key=second\n"
                           "Other=1\n"
                           "[B]\n"
                           "x=1\n"
                           "[a]\n"
                           "KEY=third\n"
                           "Late=2\n");
    // Of "Key", "key" and the later "KEY", the first line in the file wins, even though the other
    // two spell the name differently.
    EXPECT_EQ(ini.ReadString("A", "key"), "first");
    // The later "[a]" block merges into A, so keys found only there are read as A's.
    EXPECT_EQ(ini.ReadString("A", "Late"), "2");
    // Each key is listed once, spelled as at its first appearance, in file order;
    // ReadSectionValues gives name=value pairs from the same lines.
    EXPECT_EQ(ini.ReadSection("A"), QStringList({"Key", "Other", "Late"}));
    EXPECT_EQ(ini.ReadSectionValues("A"), QStringList({"Key=first", "Other=1", "Late=2"}));
    // Sections are listed once, with the spelling of their first header.
    EXPECT_EQ(ini.ReadSections(), QStringList({"A", "B"}));

    // Only the first line of the key changes; "key=second" and "KEY=third" stay as they are.
    ini.WriteString("A", "KEY", "changed");
    ini.WriteString("A", "New", "n"); // the end of the section is the end of its last part
    EXPECT_EQ(text(ini), "[A]\n"
                         "Key=changed\n"
                         "key=second\n"
                         "Other=1\n"
                         "[B]\n"
                         "x=1\n"
                         "[a]\n"
                         "KEY=third\n"
                         "Late=2\n"
                         "New=n\n");

    // Deleting a key removes every line of it, so no older duplicate comes back.
    ini.DeleteKey("a", "key");
    // Case is ignored in both the section and the key, and all three Key lines are gone.
    EXPECT_FALSE(ini.ValueExists("A", "Key"));
    EXPECT_EQ(text(ini), "[A]\nOther=1\n[B]\nx=1\n[a]\nLate=2\nNew=n\n");
}

TEST(IniFile, DeleteKeyEraseSectionAndListings) {
    IniFile ini = fromText("top=not in a section\n"
                           "[Output]\n"
                           "SlowFadeSpeed=5\n"
                           "FadeBezier1X=100\n"
                           "; about the mixer\n"
                           "[Players]\n"
                           "AutoPilot=1\n"
                           "[Empty]\n"
                           "[Controllers]\n"
                           "IPRemote=0\n");
    // A key before any section header belongs to no section: it is never listed and cannot be read
    // even with an empty section name.
    EXPECT_EQ(ini.ReadSections(), QStringList({"Output", "Players", "Empty", "Controllers"}));
    // A header without keys still counts as a section; it exists, and its key list is empty.
    EXPECT_TRUE(ini.SectionExists("Empty"));
    EXPECT_TRUE(ini.ReadSection("Empty").isEmpty());
    EXPECT_TRUE(ini.ReadSection("Missing").isEmpty());
    EXPECT_FALSE(ini.ValueExists("", "top"));

    ini.DeleteKey("Output", "FadeBezier1X");
    // Deleting a key or a section that is not there does nothing and raises no error.
    ini.DeleteKey("Output", "NotThere");
    ini.DeleteKey("NotThere", "SlowFadeSpeed");
    EXPECT_EQ(ini.ReadSection("Output"), QStringList{"SlowFadeSpeed"});
    EXPECT_FALSE(ini.ValueExists("Output", "FadeBezier1X"));

    // Erasing removes the header and its keys, matched without regard to case. The comment line
    // before [Players] stays, since it lies after Output's keys.
    ini.EraseSection("players");
    ini.EraseSection("NotThere");
    EXPECT_FALSE(ini.SectionExists("Players"));
    EXPECT_FALSE(ini.ValueExists("Players", "AutoPilot"));
    EXPECT_EQ(ini.ReadSections(), QStringList({"Output", "Empty", "Controllers"}));
    EXPECT_FALSE(ini.ReadBool("Controllers", "IPRemote", true)); // later sections still found

    ini.WriteInteger("Players", "ShortBreak", 100); // comes back, now at the end
    EXPECT_EQ(text(ini), "top=not in a section\n"
                         "[Output]\n"
                         "SlowFadeSpeed=5\n"
                         "; about the mixer\n"
                         "[Empty]\n"
                         "[Controllers]\n"
                         "IPRemote=0\n"
                         "[Players]\n"
                         "ShortBreak=100\n");
}

TEST(IniFile, IntegersDecimalSignedAndHexElseTheDefault) {
    const struct {
        const char* value;
        int expected;
    } cases[] = {
        {"42", 42},
        {"-42", -42},
        {"+7", 7},
        {"007", 7},
        {"$1F", 31},
        {"0x1F", 31},
        {"0X1f", 31},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", -99},
        {"-2147483649", -99},
        {"$100000000", -99},
        {"99999999999999999999", -99},
        {"", -99},
        {"abc", -99},
        {"12abc", -99},
        {"1.5", -99},
        {"1 2", -99},
        {"--1", -99},
        {"$", -99},
        {"0x", -99},
        {"-", -99},
        {"\xD9\xA3", -99}, // a digit, but not one of ours
    };
    for (const auto& c : cases) {
        // Each case builds a fresh file whose single key holds the text to parse.
        const IniFile ini = fromText(QByteArray("[S]\nk=").append(c.value).constData());
        // A "$" or "0x" prefix reads hex as a 32-bit pattern, so "$FFFFFFFF" is -1. Decimal must
        // fit an int, so "2147483648" gives the default; so does "$100000000", which needs 33
        // bits, and so does any text with extra characters, spaces or a second sign.
        EXPECT_EQ(ini.ReadInteger("S", "k", -99), c.expected) << '"' << c.value << '"';
    }
    // A default-constructed IniFile holds nothing, so every read returns its default.
    EXPECT_EQ(IniFile().ReadInteger("S", "missing", 93), 93);
}

// Booleans use the integer rules: zero, however written ("00", "$0"), is false and any other
// number is true. Words such as "yes" or "true" give the default.
TEST(IniFile, BooleansAreAnyNonZeroNumberElseTheDefault) {
    const struct {
        const char* value;
        int expected; // -1: the default
    } cases[] = {
        {"1", 1},    {"0", 0},   {"5", 1}, {"-1", 1},    {"$0", 0},   {"00", 0},
        {"yes", -1}, {"no", -1}, {"", -1}, {"true", -1}, {"1.0", -1},
    };
    for (const auto& c : cases) {
        const IniFile ini = fromText(QByteArray("[S]\nk=").append(c.value).constData());
        for (const bool defaultValue : {false, true}) {
            // expected -1 means the default is returned, so each case is checked with both default
            // values.
            const bool expected = c.expected < 0 ? defaultValue : c.expected == 1;
            EXPECT_EQ(ini.ReadBool("S", "k", defaultValue), expected)
                << '"' << c.value << "\" default " << defaultValue;
        }
    }

    IniFile ini;
    ini.WriteBool("S", "on", true);
    ini.WriteBool("S", "off", false);
    // WriteBool stores 1 or 0; new keys follow each other in the order written.
    EXPECT_EQ(text(ini), "[S]\non=1\noff=0\n");
}

// Only a decimal point is accepted, with an optional exponent. A comma, trailing text, nan, inf, a
// value that overflows such as 1e999, and hex floats all give the default.
TEST(IniFile, FloatsWithAPointElseTheDefault) {
    const struct {
        const char* value;
        double expected;
    } cases[] = {
        {"1.5", 1.5}, {"-0.25", -0.25}, {"+2", 2},   {".5", 0.5},   {"1e3", 1000},
        {"1,5", -9},  {"abc", -9},      {"", -9},    {"1.5x", -9},  {"nan", -9},
        {"inf", -9},  {"1e999", -9},    {"+-1", -9}, {"0x1p3", -9},
    };
    for (const auto& c : cases) {
        const IniFile ini = fromText(QByteArray("[S]\nk=").append(c.value).constData());
        EXPECT_EQ(ini.ReadFloat("S", "k", -9), c.expected) << '"' << c.value << '"';
    }

    IniFile ini;
    for (const double v : {0.1, -2.5e-7, 1e300, 93.0}) {
        ini.WriteFloat("S", "k", v);
        // Each value reads back exactly, so WriteFloat writes enough digits to round-trip,
        // including 1e300 and -2.5e-7.
        EXPECT_EQ(ini.ReadFloat("S", "k", -9), v);
    }
    // A whole number is written without a fractional part: 93.0 becomes "93".
    EXPECT_EQ(ini.ReadString("S", "k"), "93");
}

TEST(IniFile, ColoursByNameOrHexElseTheDefault) {
    IniFile ini = fromText("[Interface]\n"
                           "LightBackground=clBtnFace\n"
                           "DarkEdits=CLNAVY\n"
                           "DarkBackground=$00400000\n"
                           "LightText=255\n"
                           "DarkText=green-ish\n"
                           "DarkWaveColor=\n");
    // Colours are parsed like stringToColor: names in any case, "$" hex, or decimal ("255" is
    // clRed). Text that cannot be read, an empty value, or a missing key gives the default.
    EXPECT_EQ(ini.ReadColor("Interface", "LightBackground", clBlack), clBtnFace);
    EXPECT_EQ(ini.ReadColor("Interface", "DarkEdits", clBlack), clNavy);
    EXPECT_EQ(ini.ReadColor("Interface", "DarkBackground", clBlack), 0x00400000u);
    EXPECT_EQ(ini.ReadColor("Interface", "LightText", clBlack), clRed);
    EXPECT_EQ(ini.ReadColor("Interface", "DarkText", clLime), clLime);
    EXPECT_EQ(ini.ReadColor("Interface", "DarkWaveColor", clYellow), clYellow);
    EXPECT_EQ(ini.ReadColor("Interface", "Missing", clSilver), clSilver);

    // WriteColor writes a name where the colour has one, and otherwise "$" followed by eight hex
    // digits.
    ini.WriteColor("Interface", "DarkEdits", clNavy);
    ini.WriteColor("Interface", "LightButGradStart", 0x0094554A);
    ini.WriteColor("Interface", "LightWaveColor", clWindowText);
    EXPECT_EQ(ini.ReadString("Interface", "DarkEdits"), "clNavy");
    EXPECT_EQ(ini.ReadString("Interface", "LightButGradStart"), "$0094554A");
    EXPECT_EQ(ini.ReadString("Interface", "LightWaveColor"), "clWindowText");
    EXPECT_EQ(ini.ReadColor("Interface", "LightButGradStart", clBlack), 0x0094554Au);
}

TEST(IniFile, Windows1252CrlfFileIsReadAndWrittenBackAsUtf8WithCrlf) {
    TestFolder dir;
    const QString path =
        dir.write("tags.ini", "; \x93"
                              "oud\x94\r\n[Tags]\r\nArtiest=Beyonc\xE9\r\nTitel=Halo\r\n");
    // The bytes are not valid UTF-8, so, as the test name states, they are decoded as
    // Windows-1252.
    IniFile ini(path);
    EXPECT_EQ(ini.ReadString("Tags", "Artiest"), u"Beyonc\u00E9"_qs);
    ini.WriteString("Tags", "Album", u"\u00C9t\u00E9 \u20AC"_qs);
    ASSERT_TRUE(ini.UpdateFile());
    // The whole file is written back as UTF-8, including the untouched comment line. CRLF is kept,
    // and the new Album line also ends in CRLF.
    EXPECT_EQ(dir.read("tags.ini").toStdString(),
              "; \xE2\x80\x9C"
              "oud\xE2\x80\x9D\r\n[Tags]\r\nArtiest=Beyonc\xC3\xA9\r\nTitel=Halo\r\n"
              "Album=\xC3\x89t\xC3\xA9 \xE2\x82\xAC\r\n");
}

// The first line end in the data sets the style for the whole output. A lone CR is read as a line
// break but written as LF, a byte order mark is dropped, a missing final line end is added, and
// blank lines after the last key stay after the new key.
TEST(IniFile, LineEndsAndByteOrderMark) {
    const struct {
        const char* name;
        QByteArray bytes;
        const char* written; // after adding b=2
    } cases[] = {
        {"LF", "[S]\na=1\n", "[S]\na=1\nb=2\n"},
        {"CRLF", "[S]\r\na=1\r\n", "[S]\r\na=1\r\nb=2\r\n"},
        {"lone CR", "[S]\ra=1\r", "[S]\na=1\nb=2\n"},
        {"BOM, no last line end", "\xEF\xBB\xBF[S]\na=1", "[S]\na=1\nb=2\n"},
        {"first line end decides", "[S]\r\na=1\n", "[S]\r\na=1\r\nb=2\r\n"},
        {"blank lines", "\r\n[S]\r\n\r\na=1\r\n\r\n", "\r\n[S]\r\n\r\na=1\r\nb=2\r\n\r\n"},
        {"empty", "", "[S]\nb=2\n"},
    };
    for (const auto& c : cases) {
        IniFile ini;
        ini.loadFromData(c.bytes);
        // The empty case has no "a" to read.
        if (c.bytes.contains("a=1")) {
            EXPECT_EQ(ini.ReadString("S", "a"), "1") << c.name; // no CR left in the value
        }
        ini.WriteInteger("S", "b", 2);
        EXPECT_EQ(text(ini), c.written) << c.name;
    }
}

TEST(IniFile, DownloadedDataHasNoFileToWrite) {
    IniFile ini;
    ini.loadFromData("[Mixora]\r\nVersion=5.3.0.2\r\n");
    EXPECT_EQ(ini.ReadString("mixora", "version", "0"), "5.3.0.2");
    // Data loaded from bytes has no file name, so UpdateFile fails and sets errorString.
    EXPECT_TRUE(ini.fileName().isEmpty());
    EXPECT_FALSE(ini.UpdateFile());
    EXPECT_FALSE(ini.errorString().isEmpty());
}

TEST(IniFile, MissingFileIsEmptyAndCreatedOnUpdate) {
    TestFolder dir;
    IniFile ini(dir.file("new.ini"));
    // A missing file is not an error: the IniFile starts empty, and UpdateFile creates the file.
    EXPECT_TRUE(ini.errorString().isEmpty());
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    EXPECT_EQ(ini.ReadString("Playlist", "ActivePlayList", "997"), "997");
    ini.WriteString("Playlist", "ActivePlayList", "12");
    ASSERT_TRUE(ini.UpdateFile()) << ini.errorString().toStdString();
    EXPECT_EQ(dir.read("new.ini").toStdString(), "[Playlist]\nActivePlayList=12\n");
}

TEST(IniFile, UpdateReplacesTheFileInOneStepAndLeavesNothingBehind) {
    TestFolder dir;
    const QString path = dir.write("Mixora.ini", "[A]\nk=1\n");
    // The inode number before and after shows whether the file was replaced by a rename or
    // rewritten in place.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);

    IniFile ini(path);
    ini.WriteInteger("A", "k", 2);
    ASSERT_TRUE(ini.UpdateFile());

    // A new file renamed over the old one, not the old one rewritten where it lies: a crash
    // halfway leaves either the whole old file or the whole new one.
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(dir.read("Mixora.ini").toStdString(), "[A]\nk=2\n");
    // Hidden entries are listed too, so a leftover temporary file would show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"Mixora.ini"});
}

TEST(IniFile, FailedUpdateReportsAndLeavesTheOldFileIntact) {
    TestFolder dir;
    const QByteArray old = "[A]\nk=1\n";
    const QString path = dir.write("Mixora.ini", old);
    IniFile ini(path);
    // Two hundred keys make the new contents far longer than the 64-byte limit set below, so the
    // write fails partway through.
    for (int i = 0; i < 200; ++i)
        ini.WriteInteger("A", QStringLiteral("key%1").arg(i), i);

    // The disk refuses the new contents partway: writes past 64 bytes fail (EFBIG) instead
    // of raising SIGXFSZ.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, going over the limit makes the write fail instead of ending the test
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = ini.UpdateFile();
    // The limit and the handler are restored right after the one call, so only UpdateFile runs
    // under them.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_FALSE(ini.errorString().isEmpty());
    // The old file is byte for byte unchanged, and no partly written file is left beside it.
    EXPECT_EQ(dir.read("Mixora.ini"), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"Mixora.ini"});

    // Once the disk takes it again, the same settings are written.
    ASSERT_TRUE(ini.UpdateFile()) << ini.errorString().toStdString();
    // key199 is the last key written, so reading it shows the whole new file arrived.
    EXPECT_EQ(IniFile(path).ReadInteger("A", "key199", -1), 199);
}

TEST(IniFile, MissingFolderIsAnErrorNotACrash) {
    TestFolder dir;
    IniFile ini(dir.file("no/such/folder/Mixora.ini"));
    ini.WriteBool("A", "k", true);
    EXPECT_FALSE(ini.UpdateFile());
    EXPECT_FALSE(ini.errorString().isEmpty());
    // UpdateFile does not create missing folders, not even the first level.
    EXPECT_FALSE(QFile::exists(dir.file("no")));
}

TEST(IniFile, FileThatCannotBeReadIsNotReplacedByDefaults) {
    // Root can read the file despite its permissions, so the load would succeed and the test would
    // prove nothing.
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not stop the superuser";
    TestFolder dir;
    const QString path = dir.write("Mixora.ini", "[Interface]\nDarkColors=1\n");
    // Write-only permission makes loading fail while the file still exists.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));

    IniFile ini(path);
    EXPECT_FALSE(ini.errorString().isEmpty());
    EXPECT_FALSE(ini.ReadBool("Interface", "DarkColors", false));
    ini.WriteBool("Interface", "DarkColors", false);
    // A file that could not be read is never overwritten, so its settings are not replaced by
    // defaults.
    EXPECT_FALSE(ini.UpdateFile());

    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // Once the file is readable again, the original value of 1 is still there.
    EXPECT_TRUE(IniFile(path).ReadBool("Interface", "DarkColors", false));
}
