// Searching a text for an ASCII word with case folded the way Qt::CaseInsensitive folds it,
// one character at a time. The statement checks run over every statement the program makes,
// some of them kilobytes long; the general case-insensitive search costs several times more.
#pragma once

#include <QLatin1StringView>
#include <QStringView>

namespace FoldedSearch {

// Where word first stands in text at or after from (0 or more), as
// QString::indexOf(word, from, Qt::CaseInsensitive) finds it; -1 when it does not. The word
// holds ASCII characters only.
qsizetype IndexOf(QStringView text, QLatin1StringView word, qsizetype from = 0);

inline bool Contains(QStringView text, QLatin1StringView word) {
    return IndexOf(text, word) >= 0;
}

} // namespace FoldedSearch
