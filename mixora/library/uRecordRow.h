// How one row of a song query becomes a TRecordStruct: which columns are read as
// numbers (NULL then reads 0) and which as text turned into numbers (-1 when empty).
#pragma once

#include "uRecordStruct.h"

class TAdsQuery;

// Reads the current row of query into record. Reads nothing and returns false when the
// row set has no MP3GUID column. Every song column must be present (a missing one throws
// EAdsDatabaseError). FromWaitList becomes false and CueSet 1; the deck and list state
// (PlayerID, ChosenByUser, SavedFade1/2) is left as it is.
bool ReadRecordFromRow(const TAdsQuery& query, TRecordStruct& record);
