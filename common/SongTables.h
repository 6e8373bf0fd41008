// The creating statements of the two song tables every program of the system shares:
// MP3 (one row per song file) and PlayList (which song is in which playlist).
#pragma once

extern const char* const CreateMP3Table;
extern const char* const CreatePlayListTable;
