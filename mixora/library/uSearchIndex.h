// The full-text index behind the quick search and the artist lookup: the trigrams of every
// song's lower-cased artist, title and memo, kept in step with MP3 (new songs found above a
// watermark, changed and removed ones queued by triggers) and catching up before it is read. A
// search adds "rowid in (the index's matches)" to its LIKE conditions, so SQLite reads only the
// songs that can match; the LIKE conditions still decide which songs are shown.
#pragma once

#include <QString>
#include <QStringList>

class TAdsConnection;

namespace SearchIndex {

inline constexpr const char* TableName = "MP3Search";

// The creating statements: the index table, its watermark, the queue of changes, then the
// triggers that fill the queue.
QStringList CreateStatements();

// The index is there as CreateStatements makes it and, its queue taken in, holds exactly the
// rows of MP3.
bool InStep(TAdsConnection& connection);
// Drops the index and builds it again from MP3, all in one transaction.
void Build(TAdsConnection& connection);
// Takes the songs added since the last time and the queued changes into the index, in one
// transaction; false when there were none. Throws when the database cannot be written now (another
// program writes): the index then cannot be trusted yet.
bool CatchUp(TAdsConnection& connection);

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
