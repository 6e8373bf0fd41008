#include "uSearchIndex.h"

#include "AdsQuery.h"
#include "SqlDialect.h"

#include <sqlite3.h>

namespace {

// The texts are indexed as the statements compare them: lower-cased by our own Lower, so the
// index folds case exactly as the LIKE conditions do (the tokenizer's own folding differs from
// it beyond ASCII: "İ", "ß", final sigma). The tokenizer itself then keeps case.
const char* const CreateTable =
    "CREATE VIRTUAL TABLE MP3Search USING fts5(Artist, Title, Memo, content='', "
    "tokenize='trigram case_sensitive 1')";

// Songs reach the index in CatchUp, in one statement each way, before the index is read.
// (Written to from a trigger on every song, the index would store each song of an import as a
// segment of its own, as it flushes its pending rows at each statement's savepoint; and any
// trigger on an insert makes every insert keep a statement journal. Imports were many times
// slower.)
// - New songs need no trigger: they are the rows above the watermark, the highest row id the
//   index has taken in. A song removed from the top lowers the watermark to the highest row
//   left, so a new song that gets its row id again counts as new.
// - Songs at or below the watermark that change or go are queued by triggers, with the texts
//   they were indexed with (a contentless index forgets a row only when given those). Command
//   is NULL for texts to add, "delete" for texts to forget.
const char* const CreateState = "CREATE TABLE MP3SearchState (Watermark INTEGER)";
// (The texts have no declared type: they are only carried, never compared.)
const char* const CreateQueue = "CREATE TABLE MP3SearchQueue (Seq INTEGER PRIMARY KEY, Id "
                                "INTEGER, Command, Artist, Title, Memo)";

const char* const CreateTriggers[] = {
    "CREATE TRIGGER MP3Search_Delete AFTER DELETE ON MP3 BEGIN "
    "INSERT INTO MP3SearchQueue (Id, Command, Artist, Title, Memo) SELECT old.rowid, 'delete', "
    "lower(old.Artist), lower(old.Title), lower(old.Memo) FROM MP3SearchState WHERE old.rowid "
    "<= Watermark; "
    "UPDATE MP3SearchState SET Watermark = (SELECT coalesce(max(rowid), 0) FROM MP3) WHERE "
    "Watermark > (SELECT coalesce(max(rowid), 0) FROM MP3); END",
    // Saving a song writes all its fields; only a changed text touches the index.
    "CREATE TRIGGER MP3Search_Update AFTER UPDATE OF Artist, Title, Memo ON MP3 "
    "WHEN old.Artist IS NOT new.Artist OR old.Title IS NOT new.Title OR old.Memo IS NOT "
    "new.Memo BEGIN "
    "INSERT INTO MP3SearchQueue (Id, Command, Artist, Title, Memo) SELECT old.rowid, 'delete', "
    "lower(old.Artist), lower(old.Title), lower(old.Memo) FROM MP3SearchState WHERE old.rowid "
    "<= Watermark; "
    "INSERT INTO MP3SearchQueue (Id, Command, Artist, Title, Memo) SELECT new.rowid, NULL, "
    "lower(new.Artist), lower(new.Title), lower(new.Memo) FROM MP3SearchState WHERE new.rowid "
    "<= Watermark; END",
};

const char* const StateName = "MP3SearchState";
const char* const QueueName = "MP3SearchQueue";
const char* const TriggerNames[] = {"MP3Search_Delete", "MP3Search_Update"};

QString StoredSql(TAdsConnection& connection, const QString& name) {
    TAdsQuery query(&connection);
    query.SetSQL(QStringLiteral("SELECT sql FROM sqlite_schema WHERE name = :name"));
    query.ParamByName(QStringLiteral("name")).SetAsString(name);
    query.Open();
    return query.Eof() ? QString() : query.Field(0).AsString();
}

// The number of rows and the sum of their row ids: rows missing, added or renumbered behind
// the index's back change one or the other.
QString RowsAndIds(TAdsConnection& connection, const QString& sql) {
    TAdsQuery query(&connection);
    query.SetSQL(sql);
    query.Open();
    return query.Field(0).AsString() + QLatin1Char('/') + query.Field(1).AsString();
}

// The index and its queue change together or not at all. Its own transaction, taking the write
// lock at once (the queue read first must still be the queue when the index is written), or a
// savepoint inside a transaction that is open already.
class TIndexTransaction {
public:
    explicit TIndexTransaction(TAdsConnection& connection)
        : m_connection(connection), m_nested(!sqlite3_get_autocommit(connection.Handle())) {
        m_connection.Execute(m_nested ? QStringLiteral("SAVEPOINT mx_search_index")
                                      : QStringLiteral("BEGIN IMMEDIATE"));
    }
    ~TIndexTransaction() {
        if (m_done)
            return;
        try {
            if (m_nested) {
                m_connection.Execute(QStringLiteral("ROLLBACK TO mx_search_index"));
                m_connection.Execute(QStringLiteral("RELEASE mx_search_index"));
            } else {
                m_connection.Execute(QStringLiteral("ROLLBACK"));
            }
        } catch (const EAdsDatabaseError&) {
            // The error that brought us here is the one to report.
        }
    }
    void Commit() {
        m_connection.Execute(m_nested ? QStringLiteral("RELEASE mx_search_index")
                                      : QStringLiteral("COMMIT"));
        m_done = true;
    }

private:
    TAdsConnection& m_connection;
    bool m_nested;
    bool m_done = false;
};

// The songs above the watermark, which then rises to the highest row id.
void TakeInNewSongs(TAdsConnection& connection) {
    connection.Execute(QStringLiteral(
        "INSERT INTO MP3Search (rowid, Artist, Title, Memo) SELECT rowid, lower(Artist), "
        "lower(Title), lower(Memo) FROM MP3 WHERE rowid > (SELECT Watermark FROM MP3SearchState)"));
    connection.Execute(QStringLiteral(
        "UPDATE MP3SearchState SET Watermark = (SELECT coalesce(max(rowid), 0) FROM MP3)"));
}

QString Phrase(const QString& text) {
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

} // namespace

QStringList SearchIndex::CreateStatements() {
    QStringList statements{QLatin1String(CreateTable), QLatin1String(CreateState),
                           QLatin1String(CreateQueue)};
    for (const char* trigger : CreateTriggers)
        statements.append(QLatin1String(trigger));
    return statements;
}

bool SearchIndex::InStep(TAdsConnection& connection) {
    QStringList names{QLatin1String(TableName), QLatin1String(StateName), QLatin1String(QueueName)};
    for (const char* trigger : TriggerNames)
        names.append(QLatin1String(trigger));
    const QStringList expected = CreateStatements();
    for (int i = 0; i < names.size(); ++i)
        if (StoredSql(connection, names[i]) != expected[i])
            return false;
    {
        TAdsQuery state(&connection);
        state.SetSQL(QStringLiteral("SELECT count(*) FROM MP3SearchState"));
        state.Open();
        if (state.Field(0).AsInteger() != 1)
            return false;
    }
    CatchUp(connection);
    return RowsAndIds(connection, QStringLiteral("SELECT count(*), sum(rowid) FROM MP3")) ==
           RowsAndIds(connection,
                      QStringLiteral("SELECT count(*), sum(id) FROM MP3Search_docsize"));
}

void SearchIndex::Build(TAdsConnection& connection) {
    TIndexTransaction transaction(connection);
    for (const char* name : {"MP3Search_Insert", "MP3Search_Delete", "MP3Search_Update"})
        connection.Execute(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QLatin1String(name)));
    for (const char* name : {TableName, StateName, QueueName})
        connection.Execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(name)));
    for (const QString& sql : CreateStatements())
        connection.Execute(sql);
    connection.Execute(QStringLiteral("INSERT INTO MP3SearchState (Watermark) VALUES (0)"));
    TakeInNewSongs(connection);
    // One segment instead of the many a bulk insert leaves: smaller and quicker to search.
    connection.Execute(QStringLiteral("INSERT INTO MP3Search (MP3Search) VALUES ('optimize')"));
    transaction.Commit();
}

bool SearchIndex::CatchUp(TAdsConnection& connection) {
    {
        TAdsQuery pending(&connection);
        pending.SetSQL(QStringLiteral(
            "SELECT EXISTS (SELECT 1 FROM MP3SearchQueue) OR (SELECT coalesce(max(rowid), 0) "
            "FROM MP3) > (SELECT Watermark FROM MP3SearchState)"));
        pending.Open();
        if (!pending.Field(0).AsBoolean())
            return false;
    }
    TIndexTransaction transaction(connection);
    connection.Execute(QStringLiteral(
        "INSERT INTO MP3Search (MP3Search, rowid, Artist, Title, Memo) SELECT Command, Id, "
        "Artist, Title, Memo FROM MP3SearchQueue ORDER BY Seq"));
    connection.Execute(QStringLiteral("DELETE FROM MP3SearchQueue"));
    TakeInNewSongs(connection);
    transaction.Commit();
    return true;
}

QString SearchIndex::MatchFor(const QString& likePattern, const QString& column) {
    // Without an ESCAPE clause "%" and "_" are always wildcards. Between them LIKE compares
    // letters A-Z without regard to case and every other character exactly; the indexed texts
    // hold no capital A-Z, so a run lower-cased in ASCII is found in them exactly as LIKE finds
    // it.
    QStringList phrases;
    QString run;
    const auto endRun = [&] {
        // The tokenizer counts characters as code points; a shorter run gives no trigram.
        if (run.toUcs4().size() >= 3)
            phrases.append((column.isEmpty() ? QString() : column + QLatin1String(" : ")) +
                           Phrase(run));
        run.clear();
    };
    for (const QChar c : likePattern) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_')) {
            endRun();
        } else if (c.isNull()) {
            return {};
        } else {
            const char16_t u = c.unicode();
            run += (u >= 'A' && u <= 'Z') ? QChar(u + 32) : c;
        }
    }
    endRun();
    return phrases.join(QLatin1String(" AND "));
}

QString SearchIndex::PreFilter(const QString& match, const QString& rowId) {
    return QStringLiteral("%1 in (select rowid from MP3Search where MP3Search match '%2')")
        .arg(rowId, SqlDialect::QuoteText(match));
}
