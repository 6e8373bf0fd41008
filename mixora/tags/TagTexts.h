// The texts that travel between song files and song records: the private cue-data text
// and its import, the genre and tempo clean-ups, names taken from a file name, and outside
// text made fit for the song table.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class TRecordStruct;

// What a file without cue data gives.
inline constexpr const char* DefaultCueData = "MXRDATA,-1,-1,-1,-1,-1,-1";

// "MXRDATA,Cue1,Fade1,FadeType1,Cue2,Fade2,FadeType2[,MP3GUID]" from the record as it is;
// the identity is added whenever the record has one.
QString CueDataText(const TRecordStruct& record);

// What reading a cue-data text into a record did.
enum class TCueDataResult {
    Applied,    // the cue fields and the identity were set
    NotCueData, // not a cue-data text: nothing changed
    Invalid     // "MXRDATA" with a value that is not a whole number: nothing changed
};

// Reads a cue-data text into the record. A text of at least seven values whose first is
// "MXRDATA" and whose next six are whole numbers sets the two cue/fade pairs (a fade point
// that is set counts as set by hand). With an eighth value in identity form that no other
// song of the library has (identityTaken answers that), the record takes it as its
// identity; otherwise the record gets a new one. *newIdentity tells which.
TCueDataResult ApplyCueData(const QString& text, TRecordStruct& record,
                            const std::function<bool(const QString&)>& identityTaken,
                            bool* newIdentity = nullptr);

// A line of comma-separated values; a value may be quoted with '"' (a doubled quote inside
// stands for one).
QStringList SplitCommaText(const QString& text);

// The name of ID3v1 genre number n (0 to 147), else empty.
QString Id3v1GenreName(int n);

// "(13)", "13", "[013]" become the genre's name; anything else stays as it is.
QString CleanGenre(const QString& text);

// The tempo as ID3v2 files hold it: "0" becomes empty, a whole number of four or more
// digits is read as scaled (12850 is 128.50, 1285 is 128.5), a decimal comma becomes a
// point; anything else stays.
QString CleanTempo(const QString& text);

// Artist and title from a file name without folder and extension ("Artist - Title" or
// "Artist_Title"); only an empty one of the two is filled.
void NamesFromFileName(const QString& fileName, QString& artist, QString& title);

// The encoder text of a Vorbis file from its vendor text: the first 10 characters, or,
// with a "|" in it, the text before the character in front of the first "|".
QString VorbisVendorText(const QString& vendor);

// Outside text as far as its first NUL character.
QString CutAtNul(const QString& text);

// The widths of the song table's text columns that tag texts fill.
namespace ColumnWidth {
inline constexpr int Artist = 100;
inline constexpr int Title = 100;
inline constexpr int Album = 100;
inline constexpr int Genre = 20;
inline constexpr int Year = 4;
inline constexpr int BPM = 6;
inline constexpr int Track = 4;
inline constexpr int Bitrate = 7;
inline constexpr int Encoder = 11;
inline constexpr int Memo = 100;
} // namespace ColumnWidth
