#include "ProperCase.h"
#include "TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {
struct ProperCaseCase {
    const char* text;
    const char* expected;
};

class ProperCaseDefaults : public ::testing::TestWithParam<ProperCaseCase> {};

TEST_P(ProperCaseDefaults, GivesTheProperText) {
    const auto& c = GetParam();
    EXPECT_EQ(ProperCase(QString::fromUtf8(c.text), DefaultProperTags()),
              QString::fromUtf8(c.expected))
        << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Rule, ProperCaseDefaults,
    ::testing::Values(
        // Accented capitals are not A-Z and keep their case.
        ProperCaseCase{"DJ TIËSTO FT. SOMEONE", "DJ TiËsto feat Someone"},
        ProperCaseCase{"ÉLAN VITAL", "Élan Vital"},
        // " The " needs a blank before it, so a leading article keeps its capital.
        ProperCaseCase{"the beatles", "The Beatles"},
        ProperCaseCase{"simon and the band of gold", "Simon And the Band of Gold"},
        // A pair that maps a text to itself restores the capitals step one took.
        ProperCaseCase{"ub40", "UB 40"}, ProperCaseCase{"UB 40", "UB 40"},
        ProperCaseCase{"10cc", "10 CC"},
        // List order: D.J. becomes DJ. by one pair, then DJ by a later one.
        ProperCaseCase{"d.j. name", "DJ Name"}, ProperCaseCase{"S.O.S. BAND", "SOS Band"},
        ProperCaseCase{"don't stop", "Don't Stop"}, ProperCaseCase{"a-ha", "A-Ha"},
        ProperCaseCase{"rock?roll!now(live).mix", "Rock?Roll!Now(Live).Mix"},
        ProperCaseCase{"guns n' roses vs. slash", "Guns N' Roses vs Slash"},
        ProperCaseCase{"rocky ii the return", "Rocky II the Return"},
        // Blanks and control characters go at both ends only.
        ProperCaseCase{" \t  mood music\r\n", "Mood Music"}, ProperCaseCase{"", ""},
        ProperCaseCase{"   ", ""}));

// The list is read from the program folder; these tests give it their own.
TEST(ProperTags, MissingFileGetsTheDefaultsWrittenInOrder) {
    TestFolder home;
    LoadProperTags();

    const QList<TProperItem> defaults = DefaultProperTags();
    ASSERT_EQ(defaults.size(), 22);
    ASSERT_EQ(ProperTags().size(), defaults.size());
    const QStringList lines =
        QString::fromUtf8(home.read("ProperTags.txt")).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 22);
    EXPECT_EQ(lines.first(), " Feat. | feat |");
    EXPECT_EQ(lines[8], "D.J|DJ|");
    EXPECT_EQ(lines.last(), "S.O.S. Band|SOS Band|");
    EXPECT_EQ(ProperCase("dj tiësto ft someone"), QString::fromUtf8("DJ Tiësto feat Someone"));

    // The written file reads back as the same list.
    LoadProperTags();
    ASSERT_EQ(ProperTags().size(), defaults.size());
    for (qsizetype i = 0; i < defaults.size(); ++i) {
        EXPECT_EQ(ProperTags()[i].From, defaults[i].From) << i;
        EXPECT_EQ(ProperTags()[i].To, defaults[i].To) << i;
    }
}

TEST(ProperTags, AnExistingListIsUsedAsWrittenAndNotReplaced) {
    TestFolder home;
    home.write("propertags.txt", "Abc|Xyz|\r\n");
    LoadProperTags();

    EXPECT_FALSE(QFile::exists(home.file("ProperTags.txt")));
    EXPECT_EQ(ProperCase("abc"), "Xyz");
    EXPECT_EQ(ProperCase("ABC"), "Xyz");
    EXPECT_EQ(ProperCase("Abc"), "Xyz");
    EXPECT_EQ(ProperCase("ub40"), "Ub40"); // no defaults behind the user's list
}

TEST(ProperTags, LineWithoutClosingBarReplacesWithNothing) {
    TestFolder home;
    home.write("ProperTags.txt", "Abc|Xyz");
    LoadProperTags();
    ASSERT_EQ(ProperTags().size(), 1);
    EXPECT_EQ(ProperTags()[0].To, "");
    EXPECT_EQ(ProperCase("abc def"), "Def");
    EXPECT_EQ(ProperCase("ABC"), "");
}

TEST(ProperTags, PairsWithAnEmptyFromAreKeptButNeverApplied) {
    TestFolder home;
    // A blank line, a line with an empty From and a line without any bar; an
    // empty From matches between every two characters and must not be used.
    home.write("ProperTags.txt", "\n|x|\nno bar here\n Of | of |\n");
    LoadProperTags();

    const QList<TProperItem>& list = ProperTags();
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[1].From, "");
    EXPECT_EQ(list[1].To, "x");
    EXPECT_EQ(list[2].From, "");
    EXPECT_EQ(ProperCase("hello"), "Hello");
    EXPECT_EQ(ProperCase("best of me"), "Best of Me");
}

TEST(ProperTags, OlderListInTheWindowsCodePageIsRead) {
    TestFolder home;
    home.write("ProperTags.txt", "Caf\xe9|Caf\xe9 \x80|\n");
    LoadProperTags();
    ASSERT_EQ(ProperTags().size(), 1);
    EXPECT_EQ(ProperTags()[0].From, QString::fromUtf8("Café"));
    EXPECT_EQ(ProperCase(QString::fromUtf8("café noir")), QString::fromUtf8("Café € Noir"));
}
} // namespace
