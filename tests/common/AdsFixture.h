// Shared pieces of the database engine tests: the song tables as the system creates
// them, and a row set read back as text.
#pragma once

#include "AdsQuery.h"

#include <string>
#include <vector>

inline const char* const CreateMP3 =
    "Create Table MP3 (Filename Char(325),Artist Char(100),Title char(100),Genre "
    "char(20),SubGenre char(20),Year char(4),BPM char(6),Album Char(100),Track "
    "Char(4),LastPLayed TIMESTAMP,Duration Integer,Cue1 Integer,Fade1 Integer,FadeType1 "
    "Integer,Fade1Manual Logical,Cue2 Integer,Fade2 Integer,FadeType2 Integer,Fade2Manual "
    "Logical,LoopStart Integer,LoopEnd Integer,Loopname Char(20),BreakStart Integer,BreakEnd "
    "Integer,BreakFade Integer,IntroStart Integer,IntroEnd Integer,StartType Char(1),EndType "
    "Char(1),BitRate Char(7),Encoder Char(11),Available Logical,Deleted Logical,Fo "
    "Logical,Popularity Integer,ExternalID Char(10),Memo Char(100),ImportDate Date,Checked "
    "Logical,MP3GUID Char(38))";

inline const char* const CreatePlayList =
    "Create Table PlayList (PlayListID Char(15),AutoID AutoInc,MP3GUID Char(38))";

// The field names joined by "|", then every row from the cursor on, each field's
// AsString joined by "|".
inline std::vector<std::string> RowsAsText(TAdsQuery& q) {
    std::vector<std::string> rows{q.FieldNames().join(u'|').toStdString()};
    for (; !q.Eof(); q.Next()) {
        QStringList fields;
        for (int i = 0; i < q.FieldCount(); ++i)
            fields.append(q.Field(i).AsString());
        rows.push_back(fields.join(u'|').toStdString());
    }
    return rows;
}
