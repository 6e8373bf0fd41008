// The in-memory song record (one MP3 row plus the state a song carries on a list or a
// deck) and the identity a new song file gets.
#pragma once

#include <QString>

// Every holder owns its own record; a record is copied field by field with Assign,
// which also remembers the fade points as they were (SavedFade1/2), so plain C++
// copies are not offered.
class TRecordStruct {
public:
    // Create: a record with every field at its Clear value.
    TRecordStruct() { Clear(); }
    TRecordStruct(const TRecordStruct&) = delete;
    TRecordStruct& operator=(const TRecordStruct&) = delete;

    void Clear();
    // Copies every field of source; SavedFade1/SavedFade2 receive source's Fade1/Fade2
    // and BPM is copied through GetBPM (so an unknown tempo arrives as "0").
    void Assign(const TRecordStruct& source);
    // BPM, or "0" when it is empty.
    QString GetBPM() const;

    int GetLoopStart() const { return LoopStart; }
    int GetLoopEnd() const { return LoopEnd; }
    QString GetLoopname() const { return Loopname; }
    int GetBreakStart() const { return BreakStart; }
    int GetBreakEnd() const { return BreakEnd; }
    int GetBreakFade() const { return BreakFade; }
    int GetIntroStart() const { return IntroStart; }
    int GetIntroEnd() const { return IntroEnd; }

    // Positions and lengths are milliseconds, -1 when not set.
    QString Artist;
    QString Title;
    QString Genre;
    QString Year;
    QString Filename;
    qint32 Cue1;
    qint32 Cue2;
    QString MP3GUID; // "-1" no song, "-2" a query found none
    qint32 Fade1;
    qint32 FadeType2;
    qint32 FadeType1;
    qint32 Fade2;
    QString BPM;
    qint32 Duration;
    QString Bitrate;
    QString Encoder;
    QString Track;
    QString Album;
    bool FromWaitList;
    qint32 CueSet; // 1: Cue1/Fade1/FadeType1 active, 2: Cue2/Fade2/FadeType2
    bool Fade1Manual;
    bool Fade2Manual;
    qint32 EndType;   // -1 when the column is empty
    qint32 StartType; // -1 when the column is empty
    QString SubGenre;
    QString Memo;
    qint32 PlayerID; // 0 left deck, 1 right deck, -1 none
    bool ChosenByUser;
    QString ExternalID;
    bool Available;
    qint32 LoopStart;
    qint32 LoopEnd;
    QString Loopname;
    qint32 BreakStart;
    qint32 BreakEnd;
    qint32 BreakFade;
    qint32 SavedFade1;
    qint32 SavedFade2;
    qint32 IntroEnd;
    qint32 IntroStart;
};

// MP3GUID values that stand for no song.
inline constexpr const char* NoSongGUID = "-1";
inline constexpr const char* SongNotFoundGUID = "-2";

// The MP3GUID of a new song file: a fresh GUID in registry form ("{XXXXXXXX-XXXX-XXXX-
// XXXX-XXXXXXXXXXXX}", upper-case hex, 38 characters). A ".SND" file whose base name is a
// whole number in its plain decimal form ("42", not "0042", "+42" or "-42") always gets the
// same identity instead: "{", the number left-padded with "_" to 36 characters, "}".
QString MakeMP3GUID(const QString& fileName);

// Whether text has the form of a song identity: 38 characters, "{" and "}" around letters,
// digits, "-" and "_". Identities that arrive from outside (network commands, playlist
// files, tags) are checked with it before they reach a statement.
bool IsMP3GUID(const QString& text);
