// The next-song selection: the wait list first, then a random song of one statement built from
// the play format's value, the playlist, the replay interval, the standard query and the recent
// artists and titles, with the fallback chain when that finds nothing.
#include "uSelection.h"

#include "ProperCase.h"
#include "SqlDialect.h"
#include "uDataUnit.h"
#include "uLog.h"
#include "uMixoraInterface.h"
#include "uPlayformat.h"
#include "uRecordStruct.h"
#include "uWaitList.h"

#include <QScopeGuard>
#include <exception>

namespace {
// The value meaning no genre or condition: it adds no genre line, and the fallback chain ends in
// it.
const QString kAll = QStringLiteral("ALL");
const QString kNoMore = QStringLiteral("No more playable records available");
const QString kNoMoreValue = QStringLiteral("No more [%1]. Free choice");
// ShowFoundStatus cuts this text two characters before its colon, so the "  :" ending must stay as
// it is.
const QString kAvailableIn = QStringLiteral("Avaliable records in (%1)  :");

bool SameText(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Only a GUID text of exactly 38 characters counts as a found song; "-1", "0" and an empty GUID do
// not.
bool IsSong(const TRecordStruct& record) {
    return record.MP3GUID.size() == 38;
}

// Lower-cased with single quotes doubled: the form of the recent lists and the exclusions.
QString ExclusionText(const QString& text) {
    return SqlDialect::QuoteText(text.toLower());
}

// One grid of the matrix: the allowed values of a row as "'1','2'", empty when the row allows
// none or all of them (no condition).
QString AllowedTypes(const QString& matrix, int grid, int type) {
    // A type above 3 gives no condition, and a type below 1 uses row 0. Each grid has 16
    // characters, 4 rows of 4 columns. Example: grid 1, type 2 reads characters 24 to 27, and
    // "1010" there gives "'0','2'".
    if (type > 3)
        return {};
    const int row = type < 1 ? 0 : type;
    QStringList allowed;
    for (int column = 0; column < 4; ++column)
        if (matrix.at(grid * 16 + row * 4 + column) == u'1')
            allowed << QStringLiteral("'%1'").arg(column);
    if (allowed.isEmpty() || allowed.size() == 4)
        return {};
    return allowed.join(u',');
}
} // namespace

QString JingleCondition(const QString& matrix, int playingEndType, int cuedStartType) {
    // A matrix of any length other than 32 gives no condition.
    if (matrix.size() != 32)
        return {};
    QStringList parts;
    // Grid 0 limits the candidate's StartType by playingEndType, and grid 1 limits its EndType by
    // cuedStartType.
    const QString start = AllowedTypes(matrix, 0, playingEndType);
    if (!start.isEmpty())
        parts << QStringLiteral("%1 in (%2)").arg(QStringLiteral("StartType"), start);
    const QString end = AllowedTypes(matrix, 1, cuedStartType);
    if (!end.isEmpty())
        parts << QStringLiteral("%1 in (%2)").arg(QStringLiteral("EndType"), end);
    // The result begins with "and" so that it can be added as one line of the statement.
    if (parts.size() == 2)
        return QStringLiteral("and (") + parts[0] + QStringLiteral(" and ") + parts[1] +
               QStringLiteral(")");
    if (parts.size() == 1)
        return QStringLiteral("and ") + parts[0];
    return {};
}

TSongSelection::TSongSelection(TAdsPlayListDataSet& dataSet, TWaitList& waitList,
                               TPlayformats& playformats, IPlayer& leftDeck, IPlayer& rightDeck,
                               const TSelectionHost& host, std::function<QDateTime()> now)
    : FDataSet(dataSet), FWaitList(waitList), FPlayformats(playformats), FLeft(leftDeck),
      FRight(rightDeck), FHost(host), FNow(std::move(now)) {}

// A batch still open when the selection goes is ended here; its handles then find FAlive expired
// and do not call back.
TSongSelection::~TSongSelection() {
    if (FBatchDepth > 0)
        FDataSet.EndPickBatch();
}

std::shared_ptr<void> TSongSelection::BeginBatch() {
    // Only the outermost call fixes the moment and opens the data set's batch; nested calls only
    // count up.
    if (FBatchDepth++ == 0) {
        FBatchMoment = FNow();
        FDataSet.BeginPickBatch();
    }
    // Ends the batch when the last copy goes, unless the selection went first.
    struct Handle {
        TSongSelection* Owner;
        std::weak_ptr<int> Alive;
        ~Handle() {
            if (!Alive.expired())
                Owner->EndBatch();
        }
    };
    // The shared_ptr<Handle> converts to shared_ptr<void> and still runs the Handle destructor
    // when its last copy goes.
    return std::shared_ptr<Handle>(new Handle{this, FAlive});
}

void TSongSelection::EndBatch() {
    // Extra calls at depth 0 do nothing, and the data set's batch closes only when the count
    // reaches 0.
    if (FBatchDepth > 0 && --FBatchDepth == 0) {
        FBatchMoment = QDateTime();
        FDataSet.EndPickBatch();
    }
}

QDateTime TSongSelection::CutoffMoment() const {
    // Inside a batch every search uses the same moment, so the replay cutoff stays fixed for all
    // songs of the batch.
    return FBatchDepth > 0 ? FBatchMoment : FNow();
}

QString TSongSelection::PlayedText(const QDateTime& moment) {
    // RecordSongPlayed writes LastPLayed in this form and FindSong compares against it, so both
    // sides use one text form.
    return moment.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz"));
}

QString TSongSelection::Status() const {
    return FHost.StatusText ? FHost.StatusText() : QString();
}

void TSongSelection::SetStatus(const QString& text) {
    if (FHost.SetStatus)
        FHost.SetStatus(text);
}

IPlayer* TSongSelection::FreeDeck() const {
    return FHost.FreeDeck ? FHost.FreeDeck() : nullptr;
}

IPlayer* TSongSelection::OtherDeck(IPlayer* deck) const {
    // Any deck other than the left one, null included, gives the left deck.
    return deck == &FLeft ? &FRight : &FLeft;
}

bool TSongSelection::PlaylistName(const QString& id, QString& name) const {
    TSelectionPlaylist node;
    if (id.isEmpty() || !FHost.FindPlaylist || !FHost.FindPlaylist(id, node))
        return false;
    name = node.Name;
    return true;
}

bool TSongSelection::Load(const TRecordStruct& record, const QString& reason, int& code) {
    code = 0;
    return FHost.LoadSong && FHost.LoadSong(record, reason, code);
}

// Returns the extra WHERE text of a query playlist and leaves in id the playlist the statement is
// tied to, empty for none.
QString TSongSelection::GetPlaylistFilter(QString& id) {
    QString filter;
    TSelectionPlaylist node;
    const QString current = FHost.CurrentPlayListID ? FHost.CurrentPlayListID() : QString();
    // A current playlist marked SkipPlaylist replaces the requested id.
    if (!current.isEmpty() && FHost.FindPlaylist && FHost.FindPlaylist(current, node) &&
        node.SkipPlaylist)
        id = current;
    if (!id.isEmpty()) {
        if (FHost.FindPlaylist && FHost.FindPlaylist(id, node)) {
            // A query playlist's text becomes the filter with the program drive put in for {PD}
            // and {pd}. id is cleared so the statement is not tied to a playlist id.
            if (node.IsQuery) {
                const QString drive = FHost.ProgramDrive ? FHost.ProgramDrive() : QString();
                filter = node.Query;
                filter.replace(QStringLiteral("{PD}"), drive.toUpper());
                filter.replace(QStringLiteral("{pd}"), drive.toLower());
                id.clear();
            }
            FSourceName = node.Name;
        }
    } else {
        // With no id, the source name comes from the playlist with id 997, when the host finds it.
        QString name;
        if (PlaylistName(QStringLiteral("997"), name))
            FSourceName = name;
    }
    // The stored "||" quote form becomes the doubled single quote of SQL text.
    filter.replace(QStringLiteral("||"), QStringLiteral("''"));
    return filter;
}

void TSongSelection::FindSong(QString value, bool applyReplay, bool readFileInfo,
                              TRecordStruct& record) {
    record.Clear();
    QStringList lines;
    QString playlistID;
    const auto build = [&](QString id) {
        const QString filter = GetPlaylistFilter(id);
        playlistID = id;
        if (FHost.BuildPlayListQuery)
            FHost.BuildPlayListQuery(id, filter, lines);
    };
    // Example: "Playlist 12 // Rock" gives id "12" and source name "Rock", the text three
    // characters after the slash; "Playlist 12; Rock" splits at the semicolon. A pending play
    // format description takes precedence over that name.
    if (value.left(8).compare(QStringLiteral("Playlist"), Qt::CaseInsensitive) == 0) {
        const int slash = value.indexOf(u'/');
        const int semicolon = value.indexOf(u';');
        QString id = slash >= 0       ? value.left(slash)
                     : semicolon >= 0 ? value.left(semicolon)
                                      : value;
        id.remove(QStringLiteral("Playlist"), Qt::CaseInsensitive);
        id = id.trimmed();
        if (!FPlayformatDescription.isEmpty())
            FSourceName = FPlayformatDescription;
        else if (slash >= 0)
            FSourceName = value.mid(slash + 3);
        else if (semicolon >= 0)
            FSourceName = value.mid(semicolon + 2);
        build(id);
    }
    // A play format description serves one search only.
    FPlayformatDescription.clear();

    // Only a genre asked for by name may be taken out of the standard query.
    bool genreValue = false;
    // Lines stay empty when the value is not a playlist item or the host built no query for it.
    // Then the value is "id|rest", or a bare value searched in the chosen playlist, else the
    // current one.
    if (lines.isEmpty()) {
        const int bar = value.indexOf(u'|');
        if (bar < 0) {
            QString id = FHost.ChosenPlayListID ? FHost.ChosenPlayListID() : QString();
            if (id.isEmpty() && FHost.CurrentPlayListID)
                id = FHost.CurrentPlayListID();
            build(id);
        } else {
            const QString id = value.left(bar);
            value = value.mid(bar + 1);
            build(id);
        }
        // For "Jingle", the jingle matrix limits the candidates by the two decks' types. Nothing
        // is added while a playlist import runs or no deck is free.
        if (SameText(value, QStringLiteral("Jingle")) &&
            !(FHost.PlaylistImportRunning && FHost.PlaylistImportRunning())) {
            IPlayer* free = FreeDeck();
            if (free) {
                const QString condition =
                    JingleCondition(FSettings.JingleConnector, OtherDeck(free)->GetRecord().EndType,
                                    free->GetRecord().StartType);
                if (!condition.isEmpty())
                    lines << condition;
            }
        }
        // A trailing ORDER BY line is dropped so that the conditions added below still join the
        // WHERE part.
        if (lines.size() > 1 &&
            lines.last().contains(QStringLiteral("ORDER BY"), Qt::CaseInsensitive))
            lines.removeLast();
        // A value holding "(" or "=" is a query condition used as it is; any other value but ALL
        // is a genre name compared lower-cased.
        if (value.contains(u'(') || value.contains(u'=')) {
            if (!SameText(value.trimmed(), QStringLiteral("True = True")))
                lines << QStringLiteral("and ") + value + QStringLiteral(" ");
        } else if (!SameText(value, kAll)) {
            lines << QStringLiteral("and Lower(Genre) = '%1' ")
                         .arg(SqlDialect::QuoteText(value.toLower()));
            genreValue = !value.isEmpty();
        }
    }

    if (applyReplay) {
        const bool weaver =
            FPlayformats.WeaverEnabledNow() && SameText(value, FPlayformats.WeaverGenreNow());
        // A weaver genre uses its own replay interval.
        const int days = weaver ? FSettings.DaysBetweenPlayWeaver : FSettings.DaysBetweenPlay;
        // Hours are read as a time of day: whole hours 0 to 23.
        const int hours =
            qBound(0, weaver ? FSettings.HoursBetweenPlayWeaver : FSettings.HoursBetweenPlay, 23);
        // Example: 2 days and 5 hours before Monday 14:00 gives Saturday 09:00, and only songs
        // last played before then qualify.
        const QDateTime cutoff = CutoffMoment().addDays(-days).addSecs(-qint64(hours) * 3600);
        lines << QStringLiteral("and ( LastPLayed < '%1' ) ").arg(PlayedText(cutoff));
    }

    if (FSettings.AlwaysSQLActive && !FSettings.AlwaysSQLString.isEmpty()) {
        QString standard = FSettings.AlwaysSQLString;
        // When the standard query names the requested genre, that text is cut out of it.
        if (genreValue && standard.contains(value, Qt::CaseInsensitive))
            standard.remove(value, Qt::CaseInsensitive);
        lines << QStringLiteral("And %1 ").arg(standard);
    }

    const auto exclusion = [&](int limit, const QString& column, const QStringList& recent,
                               QString TRecordStruct::*field) {
        // A limit of 0 or less turns the exclusion off. Otherwise both decks' current songs are
        // excluded together with the remembered names, which Remember already stored in exclusion
        // form.
        if (limit <= 0)
            return;
        QString list = QStringLiteral("'%1','%2'")
                           .arg(ExclusionText(FLeft.GetRecord().*field),
                                ExclusionText(FRight.GetRecord().*field));
        for (const QString& entry : recent)
            list += QStringLiteral(",'") + entry + QStringLiteral("'");
        lines << QStringLiteral(" and lower(%1) not in (%2)").arg(column, list);
    };
    exclusion(FSettings.ExcludeArtists, QStringLiteral("Artist"), FRecentArtists,
              &TRecordStruct::Artist);
    exclusion(FSettings.ExcludeTitles, QStringLiteral("Title"), FRecentTitles,
              &TRecordStruct::Title);

    const QString sql = lines.join(u'\n');
    if (FHost.StatementRun)
        FHost.StatementRun(sql);
    int count = 0;
    // count receives the number of candidates, which the status shows.
    FDataSet.FillRecordStructForQuery(-1, sql, readFileInfo, count, record);

    // When nothing is found, the status says so and names the current playlist if the search was
    // tied to a playlist id.
    if (!IsSong(record)) {
        QString text =
            SameText(value, QStringLiteral("All")) ? kNoMore : kNoMoreValue.arg(ProperCase(value));
        QString name;
        const QString current = FHost.CurrentPlayListID ? FHost.CurrentPlayListID() : QString();
        if (!playlistID.isEmpty() && PlaylistName(current, name))
            text += QStringLiteral(" (in %1)").arg(name);
        SetStatus(text);
        record.Clear();
        return;
    }
    // A song whose file is missing keeps its fields but gets GUID "0", which SelectChain retries.
    if (!FWaitList.CheckSongFile(record)) {
        record.MP3GUID = QStringLiteral("0");
        return;
    }
    ShowFoundStatus(value, count);
    // The source name serves only the status of this search.
    FSourceName.clear();
}

void TSongSelection::ShowFoundStatus(const QString& value, int count) {
    const bool all = SameText(value, kAll);
    if (all) {
        if (!Status().startsWith(kNoMoreValue.left(4)))
            SetStatus(QStringLiteral("Free choice"));
    } else {
        SetStatus(kAvailableIn.arg(ProperCase(FSourceName.isEmpty() ? value : FSourceName)));
    }
    // Without play formats, or for ALL, the status ends as the available count for the source name
    // or the playlist.
    if (!FSettings.UsePlayformat || all) {
        if (!FSourceName.isEmpty())
            SetStatus(kAvailableIn.arg(ProperCase(FSourceName)) + QStringLiteral(" %1").arg(count));
        else
            SetStatus(QStringLiteral("Available records in playlist : %1").arg(count));
        return;
    }
    QString status = Status();
    // The text "Avaliable records in (X)  :" is cut before its two blanks and colon, and the value
    // and count are then appended as "(value) : count".
    const int colon = status.indexOf(u':');
    if (colon >= 0)
        status = status.left(qMax(0, colon - 2));
    if (value.isEmpty())
        SetStatus(QStringLiteral("%1 : %2").arg(status).arg(count));
    else
        SetStatus(QStringLiteral("%1 (%2) : %3").arg(status, ProperCase(value)).arg(count));
}

void TSongSelection::SelectChain(TRecordStruct& record, bool readFileInfo) {
    const TPlayformatValue question =
        GetPlayformatValue(FPlayformats, FSettings.UsePlayformat,
                           FHost.PlaylistUsesPlayformat && FHost.PlaylistUsesPlayformat());
    const QString v = question.Value;
    // "Alles" is the description given when play formats are not used; any other description is
    // kept for the first search's status.
    if (!SameText(question.Description, QStringLiteral("Alles")))
        FPlayformatDescription = question.Description;
    const bool all = SameText(v, kAll);
    const int bar = v.indexOf(u'|');
    const QString after = bar >= 0 ? v.mid(bar + 1) : QString();
    // A missing file leaves "0" with that song's fields in the record: only the two retries
    // look at it, every other step counts it as nothing found.
    const auto missing = [&] { return record.MP3GUID == u"0"; };
    const auto none = [&] { return record.MP3GUID == u"-1" || missing(); };

    // Example for "12|Rock": 12|Rock, once more if its file was missing, 12|ALL, Rock in the
    // chosen or current playlist, ALL, ALL again if missing, 997|Rock, then 997|ALL. Each step
    // runs only while nothing has been found.
    FindSong(v, true, readFileInfo, record);
    if (missing())
        FindSong(v, true, readFileInfo, record);
    if (none() && !all)
        FindSong(bar >= 0 ? v.left(bar + 1) + kAll : kAll, true, readFileInfo, record);
    if (none() && bar >= 0)
        FindSong(after, true, readFileInfo, record);
    if (none() && !all)
        FindSong(kAll, true, readFileInfo, record);
    if (missing())
        FindSong(kAll, true, readFileInfo, record);
    if (none() && !all && bar >= 0)
        FindSong(QStringLiteral("997|") + after, true, readFileInfo, record);
    if (none())
        FindSong(QStringLiteral("997|ALL"), true, readFileInfo, record);
    if (none())
        record.Clear();
}

void TSongSelection::SelectNextSong(TRecordStruct& record, bool useWaitList, bool readFileInfo,
                                    bool force, bool quiet) {
    record.Clear();
    // A running search blocks another unless force is set. The scope guard restores the previous
    // flag on every exit, including the early wait list return.
    if (FSelecting && !force)
        return;
    const bool wasSelecting = FSelecting;
    FSelecting = true;
    const auto restore = qScopeGuard([this, wasSelecting] { FSelecting = wasSelecting; });

    IPlayer* free = FreeDeck();
    // quiet skips the searching display and the broadcast.
    if (!quiet) {
        if (free)
            free->ShowSearching();
        if (FSettings.IPRemote && FHost.BroadcastSearching)
            FHost.BroadcastSearching();
    }
    try {
        // A wait list entry takes precedence over the whole chain.
        if (useWaitList && FWaitList.TakeFromWaitList(record))
            return;
        SelectChain(record, readFileInfo);
        if (record.MP3GUID == u"-1" && free)
            free->ShowNoMoreSongs();
    } catch (const std::exception& e) {
        LogError(QStringLiteral("SelectNextSong. Error : %1").arg(QString::fromUtf8(e.what())));
        record.Clear();
    }
}

void TSongSelection::Remember(QStringList& list, const QString& text, int limit) {
    if (text.isEmpty())
        return;
    const QString entry = ExclusionText(text);
    // A name played again counts as recent again.
    for (qsizetype i = 0; i < list.size(); ++i)
        if (SameText(list[i], entry)) {
            list.removeAt(i);
            break;
        }
    list.append(entry);
    // The oldest names go first.
    while (list.size() > qMax(0, limit))
        list.removeFirst();
}

void TSongSelection::RecordSongPlayed(bool automatic) {
    IPlayer* deck = FHost.CurrentDeck ? FHost.CurrentDeck() : nullptr;
    if (!deck)
        return;
    TRecordStruct& song = deck->GetRecord();
    const QString guid = song.MP3GUID;
    // GUID "-1" is never recorded, and the song recorded last is skipped unless the start is
    // automatic.
    if (guid == u"-1" || (guid == FLastRecorded && !automatic))
        return;
    FLastRecorded = guid;
    deck->SetArmed(true);
    deck->SetLocked(false);

    const QString quoted = SqlDialect::QuoteText(guid);
    // LastPLayed takes the current time, not a batch moment.
    FDataSet.ExecuteStatement(
        QStringLiteral("UPDATE MP3 SET LastPLayed = '%1' WHERE MP3GUID = '%2'")
            .arg(PlayedText(FNow()), quoted),
        true, true);
    if (song.ChosenByUser)
        // An empty Popularity counts as 0, so the first pick by hand is not lost in NULL + 1.
        FDataSet.ExecuteStatement(
            QStringLiteral(
                "UPDATE MP3 Set Popularity = IfNull(Popularity, 0) + 1 where MP3GUID = '%1'")
                .arg(quoted),
            true, true);
    // Cleared so that a later record of this song adds no popularity unless the flag is set again.
    song.ChosenByUser = false;

    Remember(FRecentArtists, song.Artist, FSettings.ExcludeArtists);
    Remember(FRecentTitles, song.Title, FSettings.ExcludeTitles);

    FWaitList.WaitListSongStarted(guid);

    IPlayer* free = FreeDeck();
    // Only an automatic start with an armed free deck selects and loads the next song.
    if (automatic && free && free->GetArmed())
        SelectNewSong();
}

void TSongSelection::SelectNewSong() {
    if (!FSettings.AutoPilot || FSettings.DelayedAutoPilot)
        return;
    TRecordStruct record;
    bool loaded = false;
    // Up to three tries. Only load code 2 leads to another try, after the file is marked offline;
    // a load, any other code, no armed free deck or no song ends the selection.
    for (int attempt = 0; attempt < 3 && !loaded; ++attempt) {
        SelectNextSong(record, true, true, false, false);
        IPlayer* free = FreeDeck();
        if (!free || !free->GetArmed() || !IsSong(record))
            return;
        int code = 0;
        loaded = Load(record, QStringLiteral("SelectNewSong"), code);
        if (loaded || code != 2)
            break;
        if (FHost.MarkFileOffline)
            FHost.MarkFileOffline(record.Filename);
    }
    // After a load, a due weaver in a playlist that uses play formats loads one more song,
    // selected quietly.
    if (!loaded || !(FHost.PlaylistUsesPlayformat && FHost.PlaylistUsesPlayformat()) ||
        !FPlayformats.WeaverDue())
        return;
    record.Clear();
    SelectNextSong(record, true, true, false, true);
    int code = 0;
    if (IsSong(record))
        Load(record, QStringLiteral("SelectNewSong -> IDPlayer"), code);
}

void TSongSelection::SelectAndLoad(const QString& reason) {
    TRecordStruct record;
    SelectNextSong(record, true, true, false, false);
    int code = 0;
    if (IsSong(record))
        Load(record, reason, code);
}

void TSongSelection::PrepareNext() {
    // Skipped while a search runs, so a load event raised during the selection starts no second
    // one.
    if (!FSelecting)
        SelectAndLoad(QStringLiteral("LoadRecordEvent"));
}

void TSongSelection::OnArm() {
    if (FSelecting || !FSettings.DelayedAutoPilot)
        return;
    const auto playing = [this](IPlayer& deck) {
        return FHost.DeckPlaying && FHost.DeckPlaying(&deck);
    };
    // Selects only when a deck is armed while the other deck is not playing.
    if (!(FLeft.GetArmed() && !playing(FRight)) && !(FRight.GetArmed() && !playing(FLeft)))
        return;
    SelectAndLoad(QStringLiteral("OnArm"));
}
