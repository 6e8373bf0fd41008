// Small stateless text and file helpers the whole main program uses: names read
// from file names, names simplified for comparison, text quoted for SQL, file
// names built from tag texts, and deletion to the trash. Includes the proper-case
// rule and the loudness tool so callers need only this header.
#pragma once

#include "GainTool.h"
#include "ProperCase.h"

#include <QString>

struct ParsedFileName {
    QString Artist;
    QString Title;
};

// Artist and title read from a file name such as "03 - Artist - Title.mp3",
// "Album-12-Artist-Title.mp3" or "Artist - Title.mp3": the folder and the
// extension are dropped, the name is split at "-" and a one- or two-digit
// track number is recognised; "_" becomes a blank. A name without a dash is
// all title. A piece the name does not have gives an empty text.
ParsedFileName ParseFileName(const QString& filePath);

// The name made comparable for duplicate search: e with accents to e, "&"
// and " en " to "and", and the characters ' . ! ? [ ] ( ) removed (case
// sensitive).
QString SimplifyForCompare(const QString& text);

// Text for use between single quotes in a statement: every "'" doubled, and
// lower-cased when `lowerCase` is set (for comparisons against Lower(column)).
QString QuoteSQL(const QString& text, bool lowerCase = false);

// One folder or file name made from tag text, safe to join into a path: "/"
// and "\" are removed (so "AC/DC" stays one name), ":" becomes ";", the
// characters * ? " < > | and NUL become "_", and a name that would be "." or
// ".." has its dots replaced by "_".
QString SafeFileNamePart(const QString& text);

// A full path built from tag texts. The name after the last "/" is cleaned
// with SafeFileNamePart; in the folder part the characters * ? " < > | and
// NUL become "_" (separators and ":" stay), and no folder in it is "." or
// "..", so tag text cannot lead the file out of its folder.
QString SafeFileName(const QString& path);

// Moves a file to the desktop's trash (it can be restored from there). False
// when the file does not exist or could not be moved.
bool DeleteToRecycleBin(const QString& fileName);
