// The formatter on format texts as a careless or hostile translator may leave them.
#include "SafeFormat.h"

#include <QRandomGenerator>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {
struct Case {
    const char* format;
    std::vector<TFormatArg> args;
    const char* expected;
};
} // namespace

TEST(SafeFormat, TableOfCases) {
    const Case cases[] = {
        // the common forms the catalogue uses
        {"Adding record %d of %d", {3, 10}, "Adding record 3 of 10"},
        {"Can't move file from [%s] to [%s]!",
         {"a.mp3", "b.mp3"},
         "Can't move file from [a.mp3] to [b.mp3]!"},
        {"%.2d:%.2d:%.2d", {1, 2, 34}, "01:02:34"},
        {"100%% sure", {}, "100% sure"},
        // missing and extra arguments
        {"%s", {}, "%s"},
        {"[%s - %s]", {"Artist"}, "[Artist - %s]"},
        {"Remove block? %s- %s", {}, "Remove block? %s- %s"},
        {"only %s", {"one", "two", 3}, "only one"},
        {"no placeholders", {"x"}, "no placeholders"},
        // unknown and malformed placeholders are copied as written
        {"%q", {1}, "%q"},
        {"50% off", {1}, "50% off"},
        {"100%", {1}, "100%"},
        {"%-", {1}, "%-"},
        {"%5.", {1}, "%5."},
        {"%5-d", {1}, "%5-d"},
        {"a%s%", {"b"}, "ab%"},
        {"%p and %s", {"x"}, "%p and x"},
        // wrong types
        {"%d songs", {"many"}, "many songs"},
        {"%5d|", {"ab"}, "   ab|"},
        {"%d", {2.6}, "3"},
        {"%d", {std::nan("")}, "nan"},
        {"%d", {1e300}, "1e+300"},
        {"%f", {2}, "2.00"},
        {"%s|%s", {42, 0.5}, "42|0.5"},
        // index form
        {"%1:s %0:s %s", {"a", "b"}, "b a b"},
        {"%0:s%0:s", {"x"}, "xx"},
        {"%9:s", {"a"}, "%9:s"},
        {"%99999999999999999999:s", {"a"}, "%99999999999999999999:s"},
        {"%*:s", {1, "a"}, "a"},
        {"%*:s", {-1, "a"}, "%*:s"},
        {"%-%s|%5%%", {"a"}, "%-a|%5%"},
        // width, precision, left alignment, star
        {"%5d|%-5d|", {42, 42}, "   42|42   |"},
        {"%.3s|%6.2f", {"abcdef", 3.14159}, "abc|  3.14"},
        {"%*d", {4, 7}, "   7"},
        {"%-*d|", {3, 7}, "7  |"},
        {"%*d", {-3, 7}, "7  "},
        {"%.*f", {1, 2.26}, "2.3"},
        {"%*d", {"x", 7}, "%*d"},
        {"%*d", {4}, "%*d"},
        {"%S %D", {"up", 5}, "up 5"},
        // the other number types
        {"%x %x", {255, -1}, "FF FFFFFFFFFFFFFFFF"},
        {"%.4x", {10}, "000A"},
        {"%n|%n|%.0n", {1234567.891, -1234.5, 999}, "1,234,567.89|-1,234.50|999"},
        {"%.2e", {1234.5}, "1.23E+03"},
        {"%g|%.3g", {0.1, 2.0 / 3.0}, "0.1|0.667"},
        {"%d", {std::numeric_limits<qint64>::min()}, "-9223372036854775808"},
        {"%.3d", {-5}, "-005"},
        {"%u", {-5}, "-5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafeFormat(QString::fromUtf8(c.format), c.args).toStdString(), c.expected)
            << "format: " << c.format;
}

TEST(SafeFormat, HugeWidthAndPrecisionAreCapped) {
    EXPECT_EQ(SafeFormat(QStringLiteral("%99999999999999999999d"), {1}).size(), 256);
    EXPECT_EQ(SafeFormat(QStringLiteral("%.99999999f"), {1.5}).size(), 2 + 256);
    EXPECT_EQ(SafeFormat(QStringLiteral("%*d"), {std::numeric_limits<int>::max(), 1}).size(), 256);
}

TEST(SafeFormat, TextArgumentsAreInsertedAsTheyAre) {
    // A placeholder in an argument is not formatted again; non-Latin text survives.
    EXPECT_EQ(
        SafeFormat(QStringLiteral("[%s] %s"), {"%s%d%n", QString::fromUtf8("Beyonc\xc3\xa9")}),
        QString::fromUtf8("[%s%d%n] Beyonc\xc3\xa9"));
}

// Without arguments every placeholder must come out as written, so random texts built from the
// characters of the format syntax show at once whether any path reads an argument it was not
// given.
TEST(SafeFormat, RandomFormatTextsWithoutArgumentsComeOutAsWritten) {
    const QString alphabet = QStringLiteral("%%%%sdxfgenuSq*:.-0123456789 a");
    QRandomGenerator rng(20240613);
    for (int n = 0; n < 20000; ++n) {
        QString format;
        const int length = rng.bounded(12);
        for (int k = 0; k < length; ++k)
            format += alphabet[rng.bounded(int(alphabet.size()))];
        QString expected;
        for (qsizetype k = 0; k < format.size(); ++k) {
            expected += format[k];
            if (format[k] == QLatin1Char('%') && k + 1 < format.size() &&
                format[k + 1] == QLatin1Char('%'))
                ++k;
        }
        ASSERT_EQ(SafeFormat(format, {}), expected) << format.toStdString();
    }
}
