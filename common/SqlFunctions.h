// The SQL functions every connection registers: Lower and Upper that fold all
// letters (not only ASCII), Soundex, the INSERT()/Left() text functions, the checks the
// start-up's duplicate clean-ups use to know when they can be skipped (mx_trimmed,
// mx_plainkey), and the collation of text columns.
#pragma once

#include <QString>

struct sqlite3;

// Registers the functions and the collation on a connection; returns SQLite's result
// code. Indexes are built on Lower() and text columns sort with the collation, so
// every connection that writes a table must have the same set.
int RegisterSqlFunctions(sqlite3* db);

// American Soundex: the first letter and three digits ("Robert" -> "R163"). Accents
// are dropped first ("É" counts as "E"); other characters are ignored. Empty when
// the text has no letter.
QString SoundexOf(const QString& text);

// text with length characters from start (1-based) replaced by replacement. A start
// outside 1 .. length + 1 leaves the text as it is; a negative length counts as 0.
QString InsertText(const QString& text, qint64 start, qint64 length, const QString& replacement);

// The first count characters of text; empty for count <= 0.
QString LeftText(const QString& text, qint64 count);
