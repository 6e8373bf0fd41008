// The full-text index behind the quick search and the artist lookup: the trigrams of every
// song's lower-cased artist, title and memo, kept in step with MP3 by triggers. A search adds
// "rowid in (the index's matches)" to its LIKE conditions, so SQLite reads only the songs that
// can match; the LIKE conditions still decide which songs are shown.
#pragma once

#include <QString>
#include <QStringList>

class TAdsConnection;

namespace SearchIndex {

inline constexpr const char* TableName = "MP3Search";

// The creating statements: the index table, then the triggers that keep it in step.
QStringList CreateStatements();

// The index is there as CreateStatements makes it and holds exactly the rows of MP3.
bool InStep(TAdsConnection& connection);
// Drops the index and builds it again from MP3, all in one transaction.
void Build(TAdsConnection& connection);

// The MATCH expression that every song matched by "lower(<column>) like likePattern" satisfies
// (for one of the indexed columns, or for column when one is named): each run of three or
// more characters between the pattern's wildcards must be in the text. Empty when the pattern
// has no such run, or a character the index cannot be trusted with: the index cannot narrow
// the search then.
QString MatchFor(const QString& likePattern, const QString& column = QString());

// The condition that narrows a statement to the index's matches; rowId is the row id of MP3
// in that statement ("a.rowid", "rowid").
QString PreFilter(const QString& match, const QString& rowId);

} // namespace SearchIndex
