/*
 * Holds the two CREATE TABLE statements as plain text in the older table dialect, with types such
 * as Char, Logical, AutoInc and TIMESTAMP. The MP3GUID column, Char(38), appears in both tables.
 */
#include "SongTables.h"

const char* const CreateMP3Table =
    "Create Table MP3 (Filename Char(325),Artist Char(100),Title char(100),Genre "
    "char(20),SubGenre char(20),Year char(4),BPM char(6),Album Char(100),Track "
    "Char(4),LastPLayed TIMESTAMP,Duration Integer,Cue1 Integer,Fade1 Integer,FadeType1 "
    "Integer,Fade1Manual Logical,Cue2 Integer,Fade2 Integer,FadeType2 Integer,Fade2Manual "
    "Logical,LoopStart Integer,LoopEnd Integer,Loopname Char(20),BreakStart Integer,BreakEnd "
    "Integer,BreakFade Integer,IntroStart Integer,IntroEnd Integer,StartType Char(1),EndType "
    "Char(1),BitRate Char(7),Encoder Char(11),Available Logical,Deleted Logical,Fo "
    "Logical,Popularity Integer,ExternalID Char(10),Memo Char(100),ImportDate Date,Checked "
    "Logical,MP3GUID Char(38))";

const char* const CreatePlayListTable =
    "Create Table PlayList (PlayListID Char(15),AutoID AutoInc,MP3GUID Char(38))";
