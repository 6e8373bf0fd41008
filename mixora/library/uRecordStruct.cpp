/*
 * Implements the song record's reset, copy and tempo read, and the making and checking of song
 * identities. Clear and Assign each name every field by hand, so a new field must be added to
 * both. Assign differs from a member-wise copy in two ways: it takes BPM through GetBPM, and it
 * sets SavedFade1/2 from source's Fade1/Fade2.
 */
#include "uRecordStruct.h"

#include <QFileInfo>
#include <QUuid>

void TRecordStruct::Clear() {
    Artist.clear();
    Title.clear();
    Genre.clear();
    Year.clear();
    Filename.clear();
    Cue1 = -1;
    Cue2 = -1;
    // A cleared record carries the no-song identity "-1" rather than an empty string.
    MP3GUID = QLatin1String(NoSongGUID);
    Fade1 = -1;
    FadeType2 = -1;
    FadeType1 = -1;
    Fade2 = -1;
    BPM.clear();
    Duration = -1;
    Bitrate.clear();
    Encoder.clear();
    Track.clear();
    Album.clear();
    FromWaitList = false;
    CueSet = 1;
    Fade1Manual = false;
    Fade2Manual = false;
    // The types clear to 0, while ReadRecordFromRow gives -1 for an empty type column.
    EndType = 0;
    StartType = 0;
    SubGenre.clear();
    Memo.clear();
    PlayerID = -1;
    ChosenByUser = false;
    ExternalID.clear();
    Available = true;
    LoopStart = -1;
    LoopEnd = -1;
    Loopname.clear();
    BreakStart = -1;
    BreakEnd = -1;
    BreakFade = -1;
    SavedFade1 = -1;
    SavedFade2 = -1;
    IntroEnd = -1;
    IntroStart = -1;
}

void TRecordStruct::Assign(const TRecordStruct& source) {
    Artist = source.Artist;
    Title = source.Title;
    Genre = source.Genre;
    Year = source.Year;
    Filename = source.Filename;
    Cue1 = source.Cue1;
    Cue2 = source.Cue2;
    MP3GUID = source.MP3GUID;
    Fade1 = source.Fade1;
    FadeType2 = source.FadeType2;
    FadeType1 = source.FadeType1;
    Fade2 = source.Fade2;
    BPM = source.GetBPM();
    Duration = source.Duration;
    Bitrate = source.Bitrate;
    Encoder = source.Encoder;
    Track = source.Track;
    Album = source.Album;
    FromWaitList = source.FromWaitList;
    CueSet = source.CueSet;
    Fade1Manual = source.Fade1Manual;
    Fade2Manual = source.Fade2Manual;
    EndType = source.EndType;
    StartType = source.StartType;
    SubGenre = source.SubGenre;
    Memo = source.Memo;
    PlayerID = source.PlayerID;
    ChosenByUser = source.ChosenByUser;
    ExternalID = source.ExternalID;
    Available = source.Available;
    LoopStart = source.LoopStart;
    LoopEnd = source.LoopEnd;
    Loopname = source.Loopname;
    BreakStart = source.BreakStart;
    BreakEnd = source.BreakEnd;
    BreakFade = source.BreakFade;
    // Taken from source's current fades, so the copy remembers the fade points it arrived with.
    SavedFade1 = source.Fade1;
    SavedFade2 = source.Fade2;
    IntroEnd = source.IntroEnd;
    IntroStart = source.IntroStart;
}

QString TRecordStruct::GetBPM() const {
    return BPM.isEmpty() ? QStringLiteral("0") : BPM;
}

namespace {

// The base name as a number in its plain decimal form: digits only, no leading zero
// (other than "0" itself), within the 32-bit range.
bool IsPlainNumber(const QString& text) {
    // Worked cases: '42' passes; '0042' fails the round trip because QString::number gives '42';
    // '+42' and '-42' fail the digit loop; '99999999999' fails because toInt reports it out of
    // range.
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && QString::number(value) == text;
}

} // namespace

QString MakeMP3GUID(const QString& fileName) {
    const QFileInfo info(fileName);
    const QString base = info.completeBaseName();
    // For '/music/42.snd' the base '42' becomes '{', 34 underscores, '42', '}' (38 characters),
    // the same on every call. Any other name gets a new random GUID each time.
    if (info.suffix().compare(QLatin1String("SND"), Qt::CaseInsensitive) == 0 &&
        IsPlainNumber(base))
        return QLatin1Char('{') + base.rightJustified(36, QLatin1Char('_')) + QLatin1Char('}');
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

bool IsMP3GUID(const QString& text) {
    if (text.size() != 38 || !text.startsWith(QLatin1Char('{')) || !text.endsWith(QLatin1Char('}')))
        return false;
    // Only the 36 characters between the braces are checked, which admits both the random GUID
    // form and the padded .SND form.
    for (qsizetype i = 1; i < 37; ++i) {
        const QChar c = text[i];
        const bool ok = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                        (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                        (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('-') ||
                        c == QLatin1Char('_');
        if (!ok)
            return false;
    }
    return true;
}
