// The layout of the song tables: their creating statements, the upgrade list that brings
// an older MP3 table up to date, the MP3 indexes and the statements that repair empty
// values at every start.
#pragma once

#include "SongTables.h"

#include <QStringList>
#include <array>

// The schema level the upgrade list reaches ([Database] DatabaseVersion).
inline constexpr int CurrentDatabaseVersion = 5;

extern const char* const CreatePlayListIndex;      // unique idxPLID
extern const char* const CreatePlayListIndexPlain; // idxPLID when the data has doubles

// Upgrade statements whose failure means nothing (the column is there already, or gone).
QStringList UpgradeAlterStatements();
// The upgrade's closing updates, whose failure is logged.
QStringList UpgradeUpdateStatements();
// Run at every start after the indexes; a failure is logged.
QStringList IntegrityStatements();

struct TIndexDefinition {
    const char* Name;
    const char* Key; // key expression, parts separated by ";"
    bool Unique;     // tried unique first, made plain when the data does not allow it
};

// The indexes of MP3 in the order they are built; index pages are 2048 bytes.
inline constexpr int IndexPageSize = 2048;
extern const std::array<TIndexDefinition, 13> MP3Indexes;
