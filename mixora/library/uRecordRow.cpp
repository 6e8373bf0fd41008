/*
 * Fills a TRecordStruct from the current row of a song query, reading one named column at a time.
 * Four small readers differ only in conversion: text, integer, boolean, or text parsed into an
 * integer. Only the MP3GUID column is checked before reading; every other column is assumed
 * present.
 */
#include "uRecordRow.h"

#include "AdsQuery.h"
#include "IntegerText.h"

namespace {

// Columns kept as text in older databases (and typed Integer in newer ones) are read
// as text: an empty or non-numeric value means "not set".
qint32 TextAsNumber(const TAdsQuery& query, const char* column) {
    // The text is trimmed first, so ' 1200 ' reads 1200. An empty value or one parseIntegerText
    // rejects gives -1, the same "not set" value Clear uses.
    return parseIntegerText(query.FieldByName(QLatin1String(column)).AsString().trimmed())
        .value_or(-1);
}

QString Text(const TAdsQuery& query, const char* column) {
    return query.FieldByName(QLatin1String(column)).AsString();
}

qint32 Number(const TAdsQuery& query, const char* column) {
    return query.FieldByName(QLatin1String(column)).AsInteger();
}

bool Flag(const TAdsQuery& query, const char* column) {
    return query.FieldByName(QLatin1String(column)).AsBoolean();
}

} // namespace

bool ReadRecordFromRow(const TAdsQuery& query, TRecordStruct& record) {
    if (!query.FieldExists(QStringLiteral("MP3GUID")))
        return false;
    record.Artist = Text(query, "Artist");
    record.Title = Text(query, "Title");
    record.Genre = Text(query, "Genre");
    record.Year = Text(query, "Year");
    record.Filename = Text(query, "Filename");
    record.Cue1 = Number(query, "Cue1");
    record.Cue2 = Number(query, "Cue2");
    record.MP3GUID = Text(query, "MP3GUID");
    record.Fade1 = Number(query, "Fade1");
    record.FadeType2 = Number(query, "FadeType2");
    record.FadeType1 = Number(query, "FadeType1");
    record.Fade2 = Number(query, "Fade2");
    record.BPM = Text(query, "BPM");
    record.Duration = TextAsNumber(query, "Duration");
    record.Bitrate = Text(query, "Bitrate");
    record.Encoder = Text(query, "Encoder");
    record.Track = Text(query, "Track");
    record.Album = Text(query, "Album");
    // These two are not columns; they are reset to their Clear values, while PlayerID,
    // ChosenByUser and SavedFade1/2 keep what the record held.
    record.FromWaitList = false;
    record.CueSet = 1;
    record.Fade1Manual = Flag(query, "Fade1Manual");
    record.Fade2Manual = Flag(query, "Fade2Manual");
    // StartType and EndType are Char(1) in the upgrade list, so they go through the text reader:
    // '2' reads 2 and an empty type reads -1.
    record.EndType = TextAsNumber(query, "EndType");
    record.StartType = TextAsNumber(query, "StartType");
    record.SubGenre = Text(query, "SubGenre");
    record.Memo = Text(query, "Memo");
    record.ExternalID = Text(query, "ExternalID");
    record.Available = Flag(query, "Available");
    record.LoopStart = TextAsNumber(query, "LoopStart");
    record.LoopEnd = TextAsNumber(query, "LoopEnd");
    record.Loopname = Text(query, "Loopname");
    record.BreakStart = TextAsNumber(query, "BreakStart");
    record.BreakEnd = TextAsNumber(query, "BreakEnd");
    record.BreakFade = TextAsNumber(query, "BreakFade");
    record.IntroEnd = TextAsNumber(query, "IntroEnd");
    record.IntroStart = TextAsNumber(query, "IntroStart");
    return true;
}
