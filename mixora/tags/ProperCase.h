// The proper-case rule for artist and title texts, with its user-editable
// replacement list "ProperTags.txt" (loaded once at start, read-only after).
#pragma once

#include <QList>
#include <QString>

// One replacement of the list: every From (blanks at either end count) is
// replaced by To, without regard to case.
struct TProperItem {
    QString From;
    QString To;
    friend bool operator==(const TProperItem&, const TProperItem&) = default;
};

// The pairs a new installation starts with, in the order they are applied.
QList<TProperItem> DefaultProperTags();

// Reads "ProperTags.txt" from the program folder into the process-wide list.
// When the file does not exist the list gets the defaults and the file is
// written with them. A file that cannot be read or written is not an error:
// the list keeps what was read so far and the program goes on.
void LoadProperTags();

// The process-wide list as loaded by LoadProperTags (empty before).
const QList<TProperItem>& ProperTags();

// Parses the file format: one "From|To|" pair a line. A line without a second
// bar has an empty To; a line without any bar has an empty From (and is never
// applied). Separate from the loading so other readers can share it.
QList<TProperItem> ParseProperTags(const QString& text);

// ProperCase with the process-wide list.
QString ProperCase(const QString& text);

// A-Z to lower case, a-z upper-cased at the start and after a blank, "(",
// ".", "?", "!" or "-", then the list applied in order, then blanks and
// control characters trimmed from both ends. Other letters (accented ones)
// keep their case: "DJ TIËSTO" becomes "DJ TiËsto".
QString ProperCase(const QString& text, const QList<TProperItem>& list);
