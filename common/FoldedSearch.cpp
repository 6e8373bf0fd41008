#include "FoldedSearch.h"

#include <QChar>
#include <QVarLengthArray>

namespace FoldedSearch {

namespace {

// A UTF-16 unit folded on its own. A surrogate folds to itself, and no character beyond the
// first plane folds to ASCII, so for an ASCII word this agrees with folding whole characters.
inline char16_t fold(char16_t c) {
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    return static_cast<char16_t>(QChar::toCaseFolded(char32_t(c)));
}

} // namespace

qsizetype IndexOf(QStringView text, QLatin1StringView word, qsizetype from) {
    const qsizetype m = word.size();
    if (from < 0 || from > text.size())
        return -1;
    if (m == 0)
        return from;
    QVarLengthArray<char16_t, 32> folded(m);
    for (qsizetype k = 0; k < m; ++k) {
        Q_ASSERT(static_cast<uchar>(word[k].toLatin1()) < 0x80);
        folded[k] = fold(static_cast<char16_t>(static_cast<uchar>(word[k].toLatin1())));
    }
    const char16_t first = folded[0];
    const char16_t firstUpper =
        (first >= u'a' && first <= u'z') ? static_cast<char16_t>(first - 32) : first;
    const char16_t* p = text.utf16();
    const qsizetype last = text.size() - m;
    for (qsizetype i = from; i <= last; ++i) {
        const char16_t c = p[i];
        // Outside ASCII only a few characters fold to an ASCII letter (the Kelvin sign, the
        // long s).
        if (c != first && c != firstUpper && (c < 0x80 || fold(c) != first))
            continue;
        qsizetype k = 1;
        while (k < m && fold(p[i + k]) == folded[k])
            ++k;
        if (k == m)
            return i;
    }
    return -1;
}

} // namespace FoldedSearch
