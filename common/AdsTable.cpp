/*
 * Gives a table of a connection an open state, an optional exclusive hold on the database folder's
 * lock, and index and maintenance operations run as raw SQL. Open only checks that the table
 * exists; OpenExclusive also takes the folder lock, and Close gives that lock back. Index
 * operations turn a logical index name into a physical one through SqlDialect::PhysicalIndexName.
 * Pack runs VACUUM while keeping the row ids of tables that have no index.
 */
#include "AdsTable.h"

#include "AdsFolderLock.h"
#include "SqlDialect.h"

#include <QDir>
#include <QScopeGuard>
#include <sqlite3.h>

TAdsTable::TAdsTable(TAdsConnection* connection) {
    AttachTo(connection);
}

TAdsTable::~TAdsTable() {
    Close();
}

void TAdsTable::SetConnection(TAdsConnection* connection) {
    if (connection == m_connection)
        return;
    Close();
    AttachTo(connection);
}

void TAdsTable::SetTableName(const QString& name) {
    Close();
    // " Songs.ADT " becomes "Songs", the SQLite table name.
    m_table = name.trimmed();
    if (m_table.endsWith(QLatin1String(".adt"), Qt::CaseInsensitive))
        m_table.chop(4);
}

TAdsConnection& TAdsTable::RequireConnection() const {
    if (!m_connection)
        throw EAdsDatabaseError(QStringLiteral("The table %1 has no connection").arg(m_table));
    return *m_connection;
}

void TAdsTable::RequireOpen(const char* operation) const {
    if (!m_open)
        throw EAdsDatabaseError(QStringLiteral("The table %1 must be open to %2")
                                    .arg(m_table, QLatin1String(operation)));
}

void TAdsTable::Open() {
    // Opening takes no lock: it connects and checks that the table exists.
    if (m_open)
        return;
    TAdsConnection& connection = RequireConnection();
    connection.Connect();
    if (!connection.TableExists(m_table))
        throw EAdsDatabaseError(QStringLiteral("no such table: ") + m_table, SQLITE_ERROR);
    m_open = true;
}

void TAdsTable::OpenExclusive() {
    if (m_open && m_exclusive)
        return;
    // Closing first lets a table already open plainly become exclusive.
    Close();
    Open();
    TAdsConnection& connection = RequireConnection();
    if (!connection.FolderLock()->TryExclusive()) {
        // When the lock is refused, the table is left closed, not half-open.
        m_open = false;
        throw EAdsDatabaseError(
            QStringLiteral("The table %1 cannot be opened exclusively: another program has the "
                           "database in %2 open")
                .arg(m_table, QDir::toNativeSeparators(connection.FolderLock()->Folder())),
            SQLITE_BUSY);
    }
    m_exclusive = true;
}

void TAdsTable::Close() {
    // The lock is released only when this table took it.
    if (m_exclusive && m_connection && m_connection->FolderLock())
        m_connection->FolderLock()->ReleaseExclusive();
    m_exclusive = false;
    m_open = false;
}

void TAdsTable::Pack() {
    RequireOpen("pack it");
    if (!m_exclusive)
        throw EAdsDatabaseError(
            QStringLiteral("The table %1 must be opened exclusively to pack it").arg(m_table));
    TAdsConnection& connection = RequireConnection();
    // VACUUM refuses to run while a row set of this connection is still being read.
    connection.FinishPendingReads();
    // VACUUM numbers the rows of a table without any index anew, closing the gaps deleted rows
    // left; a table with an index keeps its row ids. Row ids are what the songs' search index
    // holds on to, so such a table gets an empty index for the time of the VACUUM.
    const QString keeperName = QStringLiteral("mx_keep_rowids");
    // Keepers left by a pack whose cleanup failed are dropped first; their tables then count as
    // bare again and get fresh keepers that this run tracks and drops.
    for (const QVariantList& left : connection.SelectRaw(
             QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'index' AND name LIKE ?1"),
             {QStringLiteral("%.") + keeperName}))
        connection.ExecRaw(QStringLiteral("DROP INDEX ") +
                           SqlDialect::QuoteName(left[0].toString()));
    // Finds user tables that are neither internal nor virtual and have no index, each with its
    // first column to index.
    const QList<QVariantList> bare = connection.SelectRaw(QStringLiteral(
        "SELECT t.name, (SELECT name FROM pragma_table_info(t.name) LIMIT 1) FROM sqlite_schema t "
        "WHERE t.type = 'table' AND t.name NOT LIKE 'sqlite!_%' ESCAPE '!' AND t.sql NOT LIKE "
        "'CREATE VIRTUAL%' AND NOT EXISTS (SELECT 1 FROM pragma_index_list(t.name))"));
    QStringList keepers;
    // Runs after VACUUM and also when any step throws, so the keepers never stay by design.
    const auto dropKeepers = qScopeGuard([&connection, &keepers] {
        try {
            for (const QString& index : keepers)
                connection.ExecRaw(QStringLiteral("DROP INDEX IF EXISTS ") + index);
        } catch (const EAdsDatabaseError&) {
            // Left for the next pack, which drops it first.
        }
    });
    for (const QVariantList& table : bare) {
        const QString name = table[0].toString();
        keepers.append(SqlDialect::QuoteName(SqlDialect::PhysicalIndexName(name, keeperName)));
        // "WHERE 0" makes a partial index that covers no rows, so it costs next to nothing.
        connection.ExecRaw(QStringLiteral("CREATE INDEX %1 ON %2 (%3) WHERE 0")
                               .arg(keepers.last(), SqlDialect::QuoteName(name),
                                    SqlDialect::QuoteName(table[1].toString())));
    }
    connection.ExecRaw(QStringLiteral("VACUUM"));
}

QString TAdsTable::IndexStatement(const QString& name, const QString& keyExpression,
                                  bool unique) const {
    // HasIndex compares against this same text, so both must build it the same way.
    const QStringList parts = SqlDialect::SplitKeyExpression(keyExpression);
    if (parts.isEmpty())
        throw EAdsDatabaseError(QStringLiteral("The index %1 has no key").arg(name));
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
        .arg(unique ? QStringLiteral("UNIQUE ") : QString(),
             SqlDialect::QuoteName(SqlDialect::PhysicalIndexName(m_table, name)),
             SqlDialect::QuoteName(m_table), parts.join(QStringLiteral(", ")));
}

void TAdsTable::AddIndex(const QString& name, const QString& keyExpression, bool unique,
                         int pageSize) {
    // The page size is accepted and ignored.
    Q_UNUSED(pageSize);
    RequireOpen("add an index");
    const QString sql = IndexStatement(name, keyExpression, unique);
    TAdsConnection& connection = RequireConnection();
    connection.FinishPendingReads();
    connection.ExecRaw(sql);
}

bool TAdsTable::HasIndex(const QString& name, const QString& keyExpression, bool unique) {
    RequireOpen("look at its indexes");
    const QList<QVariantList> rows = RequireConnection().SelectRaw(
        QStringLiteral("SELECT sql FROM sqlite_schema WHERE type = 'index' AND name = ?1"),
        {SqlDialect::PhysicalIndexName(m_table, name)});
    // SQLite keeps the creating statement as it was given.
    return !rows.isEmpty() &&
           rows[0].value(0).toString() == IndexStatement(name, keyExpression, unique);
}

bool TAdsTable::HasUniqueIndex(const QString& name) {
    RequireOpen("look at its indexes");
    return !RequireConnection()
                .SelectRaw(QStringLiteral("SELECT 1 FROM pragma_index_list(?1) WHERE name = ?2 "
                                          "AND \"unique\" = 1"),
                           {m_table, SqlDialect::PhysicalIndexName(m_table, name)})
                .isEmpty();
}

void TAdsTable::DropIndex(const QString& name) {
    RequireOpen("drop an index");
    TAdsConnection& connection = RequireConnection();
    connection.FinishPendingReads();
    connection.ExecRaw(QStringLiteral("DROP INDEX IF EXISTS ") +
                       SqlDialect::QuoteName(SqlDialect::PhysicalIndexName(m_table, name)));
}

double TAdsTable::FreeSpaceShare() {
    RequireOpen("measure its free space");
    TAdsConnection& connection = RequireConnection();
    // page_count and freelist_count describe the whole database file, not this table alone.
    const double pages =
        connection.SelectRaw(QStringLiteral("PRAGMA page_count")).value(0).value(0).toDouble();
    const double free =
        connection.SelectRaw(QStringLiteral("PRAGMA freelist_count")).value(0).value(0).toDouble();
    // 25 free pages of 100 give 0.25; an empty page count gives 0 instead of dividing by zero.
    return pages > 0 ? free / pages : 0.0;
}
