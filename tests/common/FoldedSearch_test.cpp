// The statement checks' search for ASCII words answers as Qt's case-insensitive search does.
#include "FoldedSearch.h"

#include <QString>
#include <gtest/gtest.h>
#include <random>

namespace {

void ExpectAsQt(const QString& text, const char* word, qsizetype from = 0) {
    EXPECT_EQ(FoldedSearch::IndexOf(text, QLatin1String(word), from),
              text.indexOf(QLatin1String(word), from, Qt::CaseInsensitive))
        << qPrintable(text) << " / " << word << " from " << from;
}

TEST(FoldedSearchTest, FindsWordsAsTheCaseInsensitiveSearchDoes) {
    const struct {
        QString text;
        const char* word;
    } cases[] = {
        {"Select TOP 5 * from MP3", "top"},
        {"select top", "TOP"},
        {"no such word", "alter"},
        {"", "top"},
        {"to", "top"},
        {"ttop", "top"},
        {"Tö top", "top"},
        // Characters outside ASCII that fold to an ASCII letter: the Kelvin sign, the long s.
        {QString::fromUtf8("\u212Aey"), "key"},
        {QString::fromUtf8("in\u017Fert"), "INSERT"},
        {QString::fromUtf8("\u0130nsert insert"), "insert"},
        // A character beyond the first plane next to the word.
        {QString::fromUtf8("\U0001F600left"), "left"},
        {"Order BY Artist", "order by"},
        {"DELETED = TRUE", "deleted = true"},
        {"{PD}x", "{pd}"},
        {"create", ""},
    };
    for (const auto& c : cases)
        ExpectAsQt(c.text, c.word);
    for (qsizetype from : {0, 1, 6, 7, 11, 12})
        ExpectAsQt("top and TOP", "top", from);
}

TEST(FoldedSearchTest, AgreesWithTheCaseInsensitiveSearchOnRandomTexts) {
    // Letters of both cases, the folding characters, other non-ASCII text and punctuation.
    const QString alphabet =
        QString::fromUtf8("tTopPlLeEfFaArRcC \u212A\u017F\u0130\u00E9\u00C9'()_-") +
        QString::fromUtf8("\U0001F600");
    const char* const words[] = {"top", "left", "alter", "create", "insert", "k", "s", "te"};
    std::mt19937 rng(5);
    for (int round = 0; round < 4000; ++round) {
        QString text;
        const int length = int(rng() % 24);
        for (int i = 0; i < length; ++i)
            text += alphabet[int(rng() % alphabet.size())];
        ExpectAsQt(text, words[rng() % std::size(words)], qsizetype(rng() % 4));
    }
}

} // namespace
