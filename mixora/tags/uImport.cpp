#include "uImport.h"

#include "AdsError.h"
#include "AdsQuery.h"
#include "MixorTools.h"
#include "SqlDialect.h"
#include "TagTexts.h"
#include "TextCodec.h"
#include "uDataUnit.h"
#include "uLog.h"
#include "uMP3Tag_Mixora.h"
#include "uRecordStruct.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const char* const AcceptedExtensions[] = {"MP3", "MP2", "SND", "WAV", "WMA", "MPC",
                                          "APE", "AAC", "MP4", "M4A", "OGG"};

QString Q(const QString& text) {
    return SqlDialect::QuoteText(text);
}

QString TrueFalse(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

bool IsAcceptedAudioFile(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toUpper();
    for (const char* accepted : AcceptedExtensions)
        if (ext == QLatin1String(accepted))
            return true;
    return false;
}

bool IsMixoraPlaylistFile(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toUpper();
    return ext == QLatin1String("MXRPLY") || ext == QLatin1String("MISSING");
}

TSongImport::TSongImport(TAdsConnection& connection, TExecute execute)
    : FConnection(connection), FExecute(std::move(execute)) {}

void TSongImport::Status(const QString& text) const {
    if (OnStatus)
        OnStatus(text);
}

void TSongImport::Skip(const QString& path, const QString& reason) {
    Skipped.append(path + QStringLiteral(": ") + reason);
}

int TSongImport::Start(const QStringList& paths) {
    FWork.clear();
    FPosition = 0;
    Added = Known = 0;
    Skipped.clear();
    Running = true;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink())
            Walk(info.absoluteFilePath(), 0);
        else if (info.isFile() && (IsAcceptedAudioFile(path) || IsMixoraPlaylistFile(path)))
            FWork.append(info.absoluteFilePath());
    }
    if (OnProgress)
        OnProgress(0, Maximum());
    int audio = 0;
    for (const QString& path : FWork)
        audio += IsAcceptedAudioFile(path);
    return audio;
}

// Every entry, hidden ones included, in name order; a link to a folder is never followed
// (a loop of links would never end), and the depth is limited.
void TSongImport::Walk(const QString& folder, int depth) {
    if (depth > MaxDepth)
        return;
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            if (!entry.isSymLink())
                Walk(entry.absoluteFilePath(), depth + 1);
        } else if (IsAcceptedAudioFile(entry.fileName())) {
            FWork.append(entry.absoluteFilePath());
        }
    }
}

bool TSongImport::Step() {
    if (!Running)
        return false;
    if (Paused)
        return true;
    if (FPosition >= FWork.size()) {
        Running = false;
        return false;
    }
    const QString path = FWork[FPosition++];
    Status(QStringLiteral("Adding record %1 of %2").arg(FPosition).arg(FWork.size()));
    if (IsMixoraPlaylistFile(path)) {
        if (OnPlaylistFile)
            OnPlaylistFile(path);
        else
            LogError(QStringLiteral("Playlist file not imported (no playlist import) : ") + path);
    } else {
        const QString known = FindSong(path);
        // Looked up now, not when the list was made: the same file twice in one drop (or a
        // folder and a file inside it) goes in once.
        if (known.isEmpty()) {
            if (Admit(path))
                AddSong(path);
        } else {
            ++Known;
            if (AddToPlayList && !PlayListID.isEmpty())
                FExecute(
                    QStringLiteral("INSERT INTO PlayList (PlayListID, MP3GUID) VALUES ('%1', '%2')")
                        .arg(Q(PlayListID), Q(known)));
        }
    }
    if (OnProgress)
        OnProgress(FPosition, Maximum());
    if (FPosition >= FWork.size())
        Running = false;
    return Running;
}

QString TSongImport::FindSong(const QString& fileName) {
    try {
        TAdsQuery query(&FConnection);
        query.SetSQL(QStringLiteral("Select MP3GUID from MP3 where Lower(Filename) = :name"));
        query.ParamByName(QStringLiteral("name")).SetAsString(fileName.toLower());
        query.Open();
        return query.Eof() ? QString() : query.FieldByName(QStringLiteral("MP3GUID")).AsString();
    } catch (const EAdsDatabaseError&) {
        return {};
    }
}

bool TSongImport::IdentityTaken(const QString& guid, const QString& fileName) {
    try {
        TAdsQuery query(&FConnection);
        query.SetSQL(QStringLiteral(
            "Select MP3GUID from MP3 where MP3GUID = :guid and Lower(Filename) <> :name"));
        query.ParamByName(QStringLiteral("guid")).SetAsString(guid);
        query.ParamByName(QStringLiteral("name")).SetAsString(fileName.toLower());
        query.Open();
        return !query.Eof();
    } catch (const EAdsDatabaseError&) {
        return true; // when in doubt the file's song gets an identity of its own
    }
}

bool TSongImport::BuildSong(const QString& path, const QString& existingGuid, TRecordStruct& record,
                            TBuiltSong& built, QString* error) {
    const TTagInfo tags = ReadTags(path);
    built.Damaged = tags.Damaged;
    if (tags.Damaged) {
        if (error)
            *error = QStringLiteral("damaged or not a song file");
        return false;
    }
    record.Clear();
    record.Filename = path;
    record.Album = tags.Album.trimmed();
    // The track is cut before quoting, so no lone quote is left at the end.
    record.Track = tags.Track.trimmed().left(4);
    record.Artist = tags.Artist.trimmed();
    record.Title = tags.Title.trimmed();
    // Names that came from the file name (here or from the tag reader's own fall-back) are
    // put through the name normaliser.
    QString nameArtist, nameTitle;
    NamesFromFileName(path, nameArtist, nameTitle);
    if (record.Artist.isEmpty() && record.Title.isEmpty()) {
        const ParsedFileName parsed = ParseFileName(path);
        record.Artist = ProperCase(parsed.Artist).trimmed();
        record.Title = ProperCase(parsed.Title).trimmed();
    } else if (!nameArtist.isEmpty() && record.Artist == nameArtist && record.Title == nameTitle) {
        record.Artist = ProperCase(record.Artist).trimmed();
        record.Title = ProperCase(record.Title).trimmed();
    }
    record.Year = tags.Year.trimmed();
    record.Genre =
        tags.Genre.trimmed().isEmpty() ? QStringLiteral("Unknown") : tags.Genre.trimmed();
    record.Memo = tags.Comment.trimmed();
    record.BPM = tags.BPM.trimmed();
    record.Bitrate = tags.Bitrate.trimmed();
    record.Encoder = tags.Encoder.trimmed();

    bool madeIdentity = true;
    const TCueDataResult cue = ApplyCueData(
        tags.CueData, record,
        [this, &path](const QString& guid) { return IdentityTaken(guid, path); }, &madeIdentity);
    if (cue == TCueDataResult::Invalid) {
        if (error)
            *error = QStringLiteral("invalid cue data [%1]").arg(tags.CueData);
        return false;
    }
    if (!existingGuid.isEmpty()) {
        record.MP3GUID = existingGuid;
        madeIdentity = false;
    } else if (cue != TCueDataResult::Applied) {
        record.MP3GUID = MakeMP3GUID(path);
    }
    built.NewIdentity = existingGuid.isEmpty() && madeIdentity;
    if (built.NewIdentity && WriteImmediately) {
        // The file carries its identity from now on.
        TRecordStruct written;
        written.Assign(record);
        WriteTags(written, false, true, true, true, true, true, true, true);
    }

    const QString bpm = record.BPM == QLatin1String("0") ? QString() : record.BPM;
    QStringList parts;
    const TFieldChoice& f = FieldChoice;
    if (f.Album)
        parts
            << QStringLiteral("Album = '%1' , Track = '%2' ").arg(Q(record.Album), Q(record.Track));
    if (f.Artist)
        parts << QStringLiteral("Artist = '%1' ").arg(Q(record.Artist));
    if (f.Title)
        parts << QStringLiteral("Title = '%1' ").arg(Q(record.Title));
    if (f.BPM && record.BPM != QLatin1String("0"))
        parts << QStringLiteral("BPM = '%1' ").arg(Q(record.BPM));
    if (f.Genre)
        parts << QStringLiteral("Genre = '%1' ").arg(Q(record.Genre));
    if (f.Year)
        parts << QStringLiteral("Year = '%1' ").arg(Q(record.Year));
    if (f.StartAndFade)
        parts << QStringLiteral("Cue1 = %1, Fade1 = %2, FadeType1 = %3 , Cue2 = %4, Fade2 = %5, "
                                "FadeType2 = %6 , Fade1Manual = %7, Fade2Manual = %8 ")
                     .arg(record.Cue1)
                     .arg(record.Fade1)
                     .arg(record.FadeType1)
                     .arg(record.Cue2)
                     .arg(record.Fade2)
                     .arg(record.FadeType2)
                     .arg(TrueFalse(record.Fade1Manual), TrueFalse(record.Fade2Manual));
    QString assignments = parts.join(QStringLiteral(", "));
    if (f.MP3GUID)
        assignments += QStringLiteral(", MP3GUID = '%1' ").arg(Q(record.MP3GUID));
    if (f.BitrateAndEncoder)
        assignments += QStringLiteral(",Encoder = '%1', BitRate = '%2' ")
                           .arg(Q(record.Encoder), Q(record.Bitrate));
    if (f.Memo)
        assignments += QStringLiteral(",Memo = '%1' ").arg(Q(record.Memo));
    assignments += QStringLiteral(", FileName = '%1' ").arg(Q(path));
    while (assignments.startsWith(QLatin1Char(',')))
        assignments.remove(0, 1);
    built.Assignments = assignments.trimmed();

    // The hand-set flags go in with the fades they belong to; left empty, the start-up
    // would make them False and the next tag write would drop the fades.
    built.Columns = QStringLiteral(
        "Available, Deleted, Checked, Album, Track, Artist, Title, Cue1, Fade1, FadeType1, Cue2, "
        "Fade2, FadeType2, Genre, Year, BPM, Filename, LastPLayed, BitRate, Encoder, Memo, "
        "MP3GUID, "
        "Fade1Manual, Fade2Manual");
    built.Values =
        QStringLiteral("True, False, False, '%1', '%2', '%3', '%4', %5,  %6,  %7,  %8,  %9, %10, ")
            .arg(Q(record.Album), Q(record.Track), Q(record.Artist), Q(record.Title))
            .arg(record.Cue1)
            .arg(record.Fade1)
            .arg(record.FadeType1)
            .arg(record.Cue2)
            .arg(record.Fade2)
            .arg(record.FadeType2) +
        QStringLiteral("'%1', '%2', '%3', '%4', '%5', '%6', '%7', '%8', '%9', ")
            .arg(Q(record.Genre), Q(record.Year), Q(bpm), Q(path), QLatin1String(NeverPlayed),
                 Q(record.Bitrate), Q(record.Encoder), Q(record.Memo), Q(record.MP3GUID)) +
        QStringLiteral("%1, %2").arg(TrueFalse(record.Fade1Manual), TrueFalse(record.Fade2Manual));
    return true;
}

bool TSongImport::ImportFile(const QString& path) {
    if (!Admit(path))
        return false;
    // A song for this file may have come in since the work list was made (the same file
    // twice in one drop, or a folder and a file inside it).
    if (!FindSong(path).isEmpty()) {
        ++Known;
        return false;
    }
    return AddSong(path);
}

bool TSongImport::Admit(const QString& path) {
    const QFileInfo info(path);
    Status(AutoImportRunning ? QStringLiteral("Auto Import : ") + info.fileName()
                             : info.fileName());
    // Linux has no exclusive open to fail while a file is written: a file that cannot be
    // read, or one changed in the last moments, waits for a later import.
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) {
        Skip(path, QStringLiteral("cannot be read"));
        return false;
    }
    probe.close();
    if (info.lastModified().secsTo(QDateTime::currentDateTime()) < SettleSeconds) {
        Skip(path, QStringLiteral("still being written"));
        return false;
    }
    return true;
}

bool TSongImport::AddSong(const QString& path) {
    TRecordStruct record;
    TBuiltSong built;
    QString error;
    if (!BuildSong(path, QString(), record, built, &error)) {
        // The tag reader has logged a damaged file already.
        if (!built.Damaged)
            LogError(QStringLiteral("Error adding record to database. [%1]. Error : %2")
                         .arg(path, error));
        Skip(path, error);
        return false;
    }
    const QString sql = QStringLiteral("Insert Into MP3 (%1) VALUES (%2)")
                            .arg(built.Columns + QStringLiteral(",ImportDate"),
                                 built.Values + QStringLiteral(",'") +
                                     QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")) +
                                     QLatin1Char('\''));
    if (!FExecute(sql)) {
        LogError(QStringLiteral("Error adding record to database. [%1]. Error : %2")
                     .arg(built.Values, QStringLiteral("insert failed")));
        Skip(path, QStringLiteral("database error"));
        return false;
    }
    ++Added;
    // Only a song that went in joins the playlist.
    if (AddToPlayList && !PlayListID.isEmpty())
        FExecute(QStringLiteral("INSERT INTO PlayList (PlayListID, MP3GUID) VALUES ('%1', '%2')")
                     .arg(Q(PlayListID), Q(record.MP3GUID)));
    return true;
}

bool TSongImport::UpdateByFilename(const QString& assignments, const QString& fileName) {
    bool beyondAscii = false;
    for (QChar c : fileName)
        beyondAscii = beyondAscii || c.unicode() > 127;
    bool done = false;
    if (beyondAscii)
        done = FExecute(assignments +
                        QStringLiteral(" where Upper(Filename) = '%1' or Filename = '%2'")
                            .arg(Q(fileName.toUpper()), Q(fileName)));
    done = FExecute(assignments +
                    QStringLiteral(" where Lower(Filename) = '%1'").arg(Q(fileName.toLower()))) ||
           done;
    return done;
}

bool TSongImport::ReReadTags(const QString& guid, const QString& fileName) {
    if (!QFileInfo(fileName).isFile())
        return false;
    TRecordStruct record;
    TBuiltSong built;
    QString error;
    if (!BuildSong(fileName, guid, record, built, &error) ||
        !UpdateByFilename(QStringLiteral("Update MP3 Set %1").arg(built.Assignments), fileName)) {
        LogError(QStringLiteral("Error reading file [%1]").arg(fileName));
        return false;
    }
    return true;
}

bool TSongImport::ScanFileName(const QString& fileName) {
    const ParsedFileName parsed = ParseFileName(fileName);
    if (!UpdateByFilename(QStringLiteral("Update MP3 set Artist = '%1', Title = '%2'")
                              .arg(Q(ProperCase(parsed.Artist)), Q(ProperCase(parsed.Title))),
                          fileName)) {
        LogError(QStringLiteral("ScanTag [%1]. Error : %2")
                     .arg(fileName, QStringLiteral("update failed")));
        return false;
    }
    return true;
}

int TSongImport::ImportInfo(const QString& playlistFile, TPlayListDataSet& data) {
    QFile file(playlistFile);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QStringList lines =
        decodeUtf8OrWindows1252(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    Running = true;
    int updated = 0;
    int position = 0;
    if (OnProgress)
        OnProgress(0, int(lines.size()));
    for (const QString& rawLine : lines) {
        if (!Running)
            break;
        if (OnProgress)
            OnProgress(++position, int(lines.size()));
        const QStringList f = SplitCommaText(QString(rawLine).remove(QLatin1Char('\r')));
        // The identity is outside text: only one of its own form reaches a statement.
        const QString guid = f.value(0).trimmed();
        if (!IsMP3GUID(guid))
            continue;
        TRecordStruct record;
        if (!data.FillRecordStruct(guid, record, true, false))
            continue;
        if (FieldChoice.Artist && f.size() > 1)
            record.Artist = f[1].trimmed();
        if (FieldChoice.Title && f.size() > 2)
            record.Title = f[2].trimmed();
        if (FieldChoice.StartAndFade) {
            qint32* targets[] = {&record.Cue1, &record.Fade1, &record.FadeType1,
                                 &record.Cue2, &record.Fade2, &record.FadeType2};
            for (int i = 0; i < 6; ++i) {
                bool ok = false;
                const int value = f.value(4 + i).trimmed().toInt(&ok);
                *targets[i] = ok ? value : -1;
            }
        }
        const QString tempo = f.value(10).trimmed();
        if (FieldChoice.BPM && !tempo.isEmpty() && tempo != QLatin1String("0"))
            record.BPM = tempo;
        const QString genre = f.value(11).trimmed();
        if (FieldChoice.Genre && f.size() > 11 && !genre.isEmpty() &&
            genre.toUpper() != QLatin1String("UNKNOWN"))
            record.Genre = genre;
        if (FieldChoice.Year && f.size() == 13 && !f[12].trimmed().isEmpty())
            record.Year = f[12].trimmed();
        data.UpdateRecord(record, false);
        ++updated;
    }
    Running = false;
    return updated;
}
