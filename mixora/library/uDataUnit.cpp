#include "uDataUnit.h"

#include "AdsQuery.h"
#include "AdsTable.h"
#include "IniFile.h"
#include "SqlDialect.h"
#include "uDatabaseSchema.h"
#include "uDialogs.h"
#include "uLog.h"
#include "uLoggedSql.h"

#include <QHash>
#include <QSet>
#include <vector>

namespace {

const QString DatabaseSection = QStringLiteral("Database");
// Lives only while duplicate songs hand their playlist entries over.
const char* const MoveIndexName = "idxMoveGUID";

// Runs the writes of a clean-up as one transaction, so a row is never removed without its
// playlist entries having moved, and many deletions cost one commit.
class TTransaction {
public:
    explicit TTransaction(TAdsConnection& connection) : m_connection(connection) {
        m_connection.Execute(QStringLiteral("BEGIN"));
    }
    ~TTransaction() {
        if (!m_done) {
            try {
                m_connection.Execute(QStringLiteral("ROLLBACK"));
            } catch (const EAdsDatabaseError&) {
                // The error that brought us here is the one to report.
            }
        }
    }
    void Commit() {
        m_connection.Execute(QStringLiteral("COMMIT"));
        m_done = true;
    }

private:
    TAdsConnection& m_connection;
    bool m_done = false;
};

// The comparison key of the clean-ups: blanks around the value do not count, nor does case.
QString CompareKey(const QString& value) {
    return value.trimmed().toLower();
}

} // namespace

TAdsPlayListDataSet::TAdsPlayListDataSet(const QString& databaseFolder, TProgress progress)
    : FDatabaseFolder(databaseFolder), FProgress(std::move(progress)) {
    AdsConnection.SetConnectPath(FDatabaseFolder);
}

void TAdsPlayListDataSet::Progress(const QString& text) const {
    if (FProgress)
        FProgress(text);
}

bool TAdsPlayListDataSet::TableFileExists(const QString& table) {
    // A folder that cannot be opened has no tables; creating them then reports why.
    try {
        return AdsConnection.TableExists(table);
    } catch (const EAdsDatabaseError&) {
        return false;
    }
}

void TAdsPlayListDataSet::OpenDatabase(IniFile& settings) {
    AdsConnection.Disconnect();
    AdsConnection.SetConnectPath(FDatabaseFolder);

    // The indexes are rebuilt at every start, so a damaged one is repaired by restarting.
    DeleteIndexFiles();

    const bool haveMP3 = TableFileExists(QStringLiteral("MP3"));
    const bool havePlayList = TableFileExists(QStringLiteral("PlayList"));
    if (haveMP3 && havePlayList) {
        if (settings.ReadInteger(DatabaseSection, QStringLiteral("DatabaseVersion"), 0) <
            CurrentDatabaseVersion) {
            RunUpgradeList();
            settings.WriteInteger(DatabaseSection, QStringLiteral("DatabaseVersion"),
                                  CurrentDatabaseVersion);
            settings.UpdateFile();
        }
        PackTables();
    } else {
        // The version is not written here: the upgrade list runs once more at the next
        // start, harmlessly, and widens Bitrate.
        CreateDatabase(!haveMP3, !havePlayList);
    }

    Progress(QStringLiteral("Check mp3 table"));
    CheckMP3Table();
    Progress(QStringLiteral("Check playlist table"));
    CheckPlayListTable();
    Progress(QStringLiteral("Update MP3 index"));
    BuildMP3Indexes();
    BuildPlayListIndex();
    Progress(QStringLiteral("Check Database Integrity"));
    CheckIntegrity();
}

void TAdsPlayListDataSet::DeleteIndexFiles() {
    // Like deleting a file that may not be there: what cannot be dropped now is dropped
    // again before the index is built.
    for (const QString& table : {QStringLiteral("MP3"), QStringLiteral("PlayList")}) {
        try {
            AdsConnection.DropIndexes(table);
        } catch (const EAdsDatabaseError&) {
        }
    }
}

void TAdsPlayListDataSet::RunUpgradeList() {
    for (const QString& sql : UpgradeAlterStatements()) {
        try {
            AdsConnection.Execute(sql);
        } catch (const EAdsDatabaseError&) {
            // The column is there already, or gone already.
        }
    }
    for (const QString& sql : UpgradeUpdateStatements())
        ExecuteLogged(AdsConnection, sql);
}

void TAdsPlayListDataSet::PackTables() {
    // Both tables live in one database file, so packing one packs the other as well; the
    // second table is still opened exclusively, as packing needs both to ourselves.
    TAdsTable mp3(&AdsConnection);
    mp3.SetTableName(QStringLiteral("MP3"));
    mp3.OpenExclusive();
    TAdsTable playList(&AdsConnection);
    playList.SetTableName(QStringLiteral("PlayList"));
    playList.OpenExclusive();
    mp3.Pack();
}

void TAdsPlayListDataSet::CreateDatabase(bool createMP3, bool createPlayList) {
    if (createMP3) {
        try {
            AdsConnection.Execute(QLatin1String(CreateMP3Table));
            BuildMP3Indexes();
        } catch (const EAdsDatabaseError& e) {
            ShowMessageBox(
                QStringLiteral("Error occured while creating the MP3 database. Error : ") +
                e.Message());
            LogError(QStringLiteral("CreateDatabase->Mp3. Error : ") + e.Message());
        }
    }
    if (createPlayList) {
        try {
            AdsConnection.Execute(QLatin1String(CreatePlayListTable));
            AdsConnection.Execute(QLatin1String(CreatePlayListIndex));
        } catch (const EAdsDatabaseError& e) {
            ShowMessageBox(
                QStringLiteral("Error occured while creating the Playlist database. Error : ") +
                e.Message());
            LogError(QStringLiteral("CreateDatabase->Playlist. Error : ") + e.Message());
        }
    }
    AdsConnection.Disconnect();
}

void TAdsPlayListDataSet::CheckMP3Table() {
    // Rows whose file names differ only in case or in surrounding blanks are one song. Rows
    // are grouped by that key over the whole table, not only where they sort next to each
    // other (" b.mp3", "a.mp3", "b.mp3" in file-name order); of each group the first in
    // file-name order stays. A removed row's playlist entries move to the row that stays.
    struct Row {
        TAdsBookmark Mark;
        QString Filename;
        QString GUID;
    };
    struct Removal {
        Row Gone;
        qsizetype Kept; // index into kept
    };

    TAdsQuery query(&AdsConnection);
    query.SetSQL(QStringLiteral("Select filename, MP3GUID from mp3 order by filename"));
    query.Open(true);
    const TAdsField filename = query.FieldByName(QStringLiteral("Filename"));
    const TAdsField guid = query.FieldByName(QStringLiteral("MP3GUID"));
    QHash<QString, qsizetype> firstOfKey;
    std::vector<Row> kept;
    std::vector<Removal> removals;
    for (; !query.Eof(); query.Next()) {
        Row row{query.GetBookmark(), filename.AsString(), guid.AsString()};
        const QString key = CompareKey(row.Filename);
        const auto found = firstOfKey.constFind(key);
        if (found == firstOfKey.cend()) {
            firstOfKey.insert(key, static_cast<qsizetype>(kept.size()));
            kept.push_back(std::move(row));
        } else {
            removals.push_back({std::move(row), found.value()});
        }
    }
    if (removals.empty())
        return;

    // An identity that a remaining row still carries keeps its playlist entries.
    QSet<QString> goneIdentities;
    for (const Removal& r : removals)
        goneIdentities.insert(r.Gone.GUID);
    QSet<QString> stillUsed;
    for (const Row& row : kept)
        if (goneIdentities.contains(row.GUID))
            stillUsed.insert(row.GUID);

    TAdsQuery dropDoubled(&AdsConnection);
    dropDoubled.SetSQL(QStringLiteral(
        "Delete from PlayList where MP3GUID = :gone and PlayListID in (Select PlayListID from "
        "PlayList where MP3GUID = :kept)"));
    TAdsQuery move(&AdsConnection);
    move.SetSQL(QStringLiteral("Update PlayList set MP3GUID = :kept where MP3GUID = :gone"));

    TTransaction transaction(AdsConnection);
    // The table's own indexes were dropped for the rebuild; without a way in by song each
    // move would read every playlist entry.
    AdsConnection.Execute(
        QStringLiteral("Create Index %1 on PlayList (MP3GUID)").arg(QLatin1String(MoveIndexName)));
    for (const Removal& r : removals) {
        const Row& stays = kept[static_cast<size_t>(r.Kept)];
        if (!query.GotoBookmark(r.Gone.Mark))
            continue;
        query.Delete();
        qint64 moved = 0;
        qint64 doubled = 0;
        if (!r.Gone.GUID.isEmpty() && !stays.GUID.isEmpty() && r.Gone.GUID != stays.GUID &&
            !stillUsed.contains(r.Gone.GUID)) {
            dropDoubled.ParamByName(QStringLiteral("gone")).SetAsString(r.Gone.GUID);
            dropDoubled.ParamByName(QStringLiteral("kept")).SetAsString(stays.GUID);
            doubled = dropDoubled.ExecSQL();
            move.ParamByName(QStringLiteral("gone")).SetAsString(r.Gone.GUID);
            move.ParamByName(QStringLiteral("kept")).SetAsString(stays.GUID);
            moved = move.ExecSQL();
        }
        LogAction(QStringLiteral("Check mp3 table: removed the duplicate song \"%1\" %2; kept "
                                 "\"%3\" %4; playlist entries moved: %5, dropped as doubles: %6")
                      .arg(r.Gone.Filename, r.Gone.GUID, stays.Filename, stays.GUID,
                           QString::number(moved), QString::number(doubled)));
    }
    AdsConnection.Execute(QStringLiteral("Drop Index ") +
                          SqlDialect::QuoteName(SqlDialect::PhysicalIndexName(
                              QStringLiteral("PlayList"), QLatin1String(MoveIndexName))));
    transaction.Commit();
}

void TAdsPlayListDataSet::CheckPlayListTable() {
    // A song is in a playlist once at most. As for file names, entries are grouped by the
    // trimmed, case-blind pair (PlayListID, MP3GUID) over the whole table, and the first in
    // the statement's order stays.
    TAdsQuery query(&AdsConnection);
    query.SetSQL(QStringLiteral("Select * from playlist order by PlaylistId, MP3Guid"));
    query.Open(true);
    const TAdsField list = query.FieldByName(QStringLiteral("PlayListID"));
    const TAdsField guid = query.FieldByName(QStringLiteral("MP3GUID"));
    QSet<QString> seen;
    std::vector<TAdsBookmark> doubles;
    for (; !query.Eof(); query.Next()) {
        // The two parts kept apart, so ("1", "23") and ("12", "3") stay different.
        const QString key = CompareKey(list.AsString()) + QChar(0) + CompareKey(guid.AsString());
        if (seen.contains(key))
            doubles.push_back(query.GetBookmark());
        else
            seen.insert(key);
    }
    if (doubles.empty())
        return;
    TTransaction transaction(AdsConnection);
    for (TAdsBookmark mark : doubles)
        if (query.GotoBookmark(mark))
            query.Delete();
    transaction.Commit();
}

void TAdsPlayListDataSet::BuildMP3Indexes() {
    TAdsTable table(&AdsConnection);
    table.SetTableName(QStringLiteral("MP3"));
    table.OpenExclusive();
    // A new database had its indexes built right after the table was created; the index
    // file is made whole again here rather than built a second time over the first.
    AdsConnection.DropIndexes(QStringLiteral("MP3"));
    for (const TIndexDefinition& index : MP3Indexes) {
        const QString name = QLatin1String(index.Name);
        const QString key = QLatin1String(index.Key);
        if (!index.Unique) {
            table.AddIndex(name, key, false, IndexPageSize);
            continue;
        }
        try {
            table.AddIndex(name, key, true, IndexPageSize);
        } catch (const EAdsDatabaseError&) {
            // Two rows share the key: the index can only be a plain one.
            table.AddIndex(name, key, false, IndexPageSize);
        }
    }
}

void TAdsPlayListDataSet::BuildPlayListIndex() {
    if (!AdsConnection.IndexNames(QStringLiteral("PlayList")).isEmpty())
        return;
    Progress(QStringLiteral("Create playlist index"));
    try {
        AdsConnection.Execute(QLatin1String(CreatePlayListIndex));
        return;
    } catch (const EAdsDatabaseError&) {
    }
    if (!AdsConnection.IndexNames(QStringLiteral("PlayList")).isEmpty())
        return;
    try {
        AdsConnection.Execute(QLatin1String(CreatePlayListIndex));
        return;
    } catch (const EAdsDatabaseError&) {
        // The same song twice in one playlist: the index can only be a plain one.
    }
    AdsConnection.Execute(QLatin1String(CreatePlayListIndexPlain));
}

void TAdsPlayListDataSet::CheckIntegrity() {
    AdsConnection.Connect();
    for (const QString& sql : IntegrityStatements())
        ExecuteLogged(AdsConnection, sql);
}
