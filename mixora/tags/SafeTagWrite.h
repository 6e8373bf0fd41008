// Tag writes that cannot leave a song half-written: the tags are saved into a copy beside
// the file, which then replaces it in one rename.
#pragma once

#include <QString>
#include <functional>

// Copies fileName to a hidden temporary file in the same folder, lets edit save the tags
// into that copy, flushes it to disk, gives it the original's mode, owner and time stamps
// and renames it over the original. A crash, a full disk or a kill on the way leaves the
// original as it was (at worst a stray temporary beside it). False when any step failed;
// the copy is then removed and the original untouched.
bool SaveThroughCopy(const QString& fileName, const std::function<bool(const QString& copy)>& edit);

// TagLib's file names are 8-bit paths.
QByteArray TagLibPath(const QString& fileName);
