// A private copy of the song library for a render that must leave the library as it is.
#pragma once

#include <QString>

// Copies the database file of fromFolder into toFolder page by page through SQLite, so the
// copy is consistent even while another program writes the library. False with the reason.
bool CopyLibrary(const QString& fromFolder, const QString& toFolder, QString* error);
