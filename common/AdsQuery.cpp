/*
 * Reads the rows of one SQLite statement lazily into packed in-memory records and serves them to a
 * cursor and to field readers. Open prepares the statement, adding a hidden row id column when
 * live, then binds parameters, reads column metadata and fetches the first row; navigation calls
 * FetchOne only when the cursor reaches a row not yet read. WriteRow packs each row into arena
 * blocks as a header of 32-bit offsets and type bytes followed by the values, and TAdsField
 * decodes a cell of the current row through CellAt. Close resets the statement and keeps column
 * metadata and some blocks for the next Open; Delete removes the current row of a live set through
 * a second statement.
 */
#include "AdsQuery.h"

#include "SqlDialect.h"
#include "StoredStamp.h"

#include <QLocale>
#include <QScopeGuard>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <sqlite3.h>

namespace {

// The hidden first column of a live row set.
const QString RowIdColumn = QStringLiteral("mx$rowid");

// memcpy reads the value without depending on the pointer's alignment or type, since row headers
// are plain char buffers.
quint32 readU32(const char* p) {
    quint32 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Drops one leading ':', '@' or '$' and case-folds the rest, so ':Id', '@id' and 'ID' all become
// 'id'. ParamByName and BindParams both use it, so the keys they compare always agree.
QString paramKey(QString name) {
    if (!name.isEmpty() && (name[0] == u':' || name[0] == u'@' || name[0] == u'$'))
        name.remove(0, 1);
    return name.toCaseFolded();
}

} // namespace

// ---- TAdsField -----------------------------------------------------------------

QString TAdsField::Name() const {
    // A default-constructed field has no query and reads as empty; QStringList::value also gives
    // empty text for an index out of range.
    return m_query ? m_query->m_columns.names.value(m_column) : QString();
}

QString TAdsField::DeclaredType() const {
    return m_query ? m_query->m_columns.types.value(m_column) : QString();
}

bool TAdsField::IsNull() const {
    // CellAt also reports NULL when there is no current row or the column is out of range, so
    // those cases read as null too.
    return !m_query || m_query->CellAt(m_column).type == SQLITE_NULL;
}

QString TAdsField::AsString() const {
    if (!m_query)
        return {};
    // The cell's pointer points into the row's block memory, not into SQLite's buffers.
    const TAdsQuery::Cell c = m_query->CellAt(m_column);
    switch (c.type) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER: {
        qint64 v;
        // Values follow text of any length, so an integer can start at any byte; memcpy copies its
        // 8 raw bytes as WriteRow stored them.
        std::memcpy(&v, c.data, sizeof v);
        // The flag comes from a declared type of "Logical" in ReadColumns: 0 reads "False", and 1
        // or 5 reads "True".
        if (m_query->m_columns.logical[m_column])
            return v ? QStringLiteral("True") : QStringLiteral("False");
        return QString::number(v);
    }
    case SQLITE_FLOAT: {
        double v;
        std::memcpy(&v, c.data, sizeof v);
        // Shortest round-trip text, so 0.1 reads "0.1" and not "0.10000000000000001".
        return QString::number(v, 'g', QLocale::FloatingPointShortest);
    }
    default:
        // TEXT and BLOB cells both end up here; their bytes are read as UTF-8.
        return QString::fromUtf8(c.data, c.size);
    }
}

qint64 TAdsField::AsLargeInt() const {
    if (!m_query)
        return 0;
    const TAdsQuery::Cell c = m_query->CellAt(m_column);
    switch (c.type) {
    case SQLITE_INTEGER: {
        qint64 v;
        std::memcpy(&v, c.data, sizeof v);
        return v;
    }
    case SQLITE_FLOAT: {
        double v;
        std::memcpy(&v, c.data, sizeof v);
        // The cast truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<qint64>(v);
    }
    case SQLITE_TEXT: {
        // Text is tried as an integer first, then as a truncated double: " 42 " gives 42, "3.7"
        // gives 3 and "abc" gives 0.
        const QString s = QString::fromUtf8(c.data, c.size).trimmed();
        bool ok = false;
        const qint64 v = s.toLongLong(&ok);
        if (ok)
            return v;
        const double d = s.toDouble(&ok);
        return ok ? static_cast<qint64>(d) : 0;
    }
    default:
        return 0;
    }
}

int TAdsField::AsInteger() const {
    // Clamped, not wrapped: 5000000000 reads as 2147483647.
    return static_cast<int>(std::clamp<qint64>(AsLargeInt(), std::numeric_limits<int>::min(),
                                               std::numeric_limits<int>::max()));
}

bool TAdsField::AsBoolean() const {
    if (!m_query)
        return false;
    const TAdsQuery::Cell c = m_query->CellAt(m_column);
    switch (c.type) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        // Goes through AsFloat rather than AsLargeInt so that 0.5 reads true instead of truncating
        // to 0.
        return AsFloat() != 0.0;
    case SQLITE_TEXT: {
        const QString s = QString::fromUtf8(c.data, c.size).trimmed();
        // The words are matched without regard to case; any other text is true only when it parses
        // as a nonzero number, so "2" is true and "no" is false.
        for (const char* t : {"true", "t", "yes", "y"})
            if (s.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
                return true;
        return s.toDouble() != 0.0;
    }
    default:
        return false;
    }
}

double TAdsField::AsFloat() const {
    if (!m_query)
        return 0;
    const TAdsQuery::Cell c = m_query->CellAt(m_column);
    switch (c.type) {
    case SQLITE_INTEGER:
        return static_cast<double>(AsLargeInt());
    case SQLITE_FLOAT: {
        double v;
        std::memcpy(&v, c.data, sizeof v);
        return v;
    }
    case SQLITE_TEXT:
        return QString::fromUtf8(c.data, c.size).trimmed().toDouble();
    default:
        return 0;
    }
}

QDateTime TAdsField::AsDateTime() const {
    // Only TEXT cells can hold a date; the formats StoredStamp reads are those named in the
    // header.
    if (!m_query || m_query->CellAt(m_column).type != SQLITE_TEXT)
        return {};
    return StoredStamp::ParseUtf8(TextView());
}

QByteArrayView TAdsField::TextView() const {
    if (!m_query)
        return {};
    const TAdsQuery::Cell c = m_query->CellAt(m_column);
    // The view points into the row's block memory and is not copied.
    return c.type == SQLITE_TEXT ? QByteArrayView(c.data, c.size) : QByteArrayView();
}

QVariant TAdsField::Value() const {
    if (!m_query)
        return {};
    // TEXT goes through AsString, so it never gets the Logical treatment, which applies only to
    // INTEGER cells. NULL gives an invalid QVariant.
    switch (m_query->CellAt(m_column).type) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(AsLargeInt()));
    case SQLITE_FLOAT:
        return QVariant(AsFloat());
    case SQLITE_TEXT:
        return QVariant(AsString());
    case SQLITE_BLOB: {
        const TAdsQuery::Cell c = m_query->CellAt(m_column);
        // The blob bytes are copied into a QByteArray, so the variant outlives the row set.
        return QVariant(QByteArray(c.data, c.size));
    }
    default:
        return {};
    }
}

// ---- TAdsParam -----------------------------------------------------------------

void TAdsParam::SetValue(const QVariant& value) {
    // Only stored here; BindParams applies it at the next Open or ExecSQL. A cleared value stays
    // an entry, so the parameter counts as given and is bound as NULL.
    m_query->m_named.insert(m_key, value);
}

// ---- TAdsQuery -----------------------------------------------------------------

TAdsQuery::TAdsQuery(TAdsConnection* connection) {
    AttachTo(connection);
}

TAdsQuery::~TAdsQuery() {
    // Close resets the statement first, so it is not in the middle of a read when it is finalized.
    Close();
    FinalizeStatements();
}

void TAdsQuery::SetConnection(TAdsConnection* connection) {
    // Prepared statements belong to the old connection's handle, so they are finalized before the
    // query attaches elsewhere.
    if (connection == m_connection)
        return;
    Close();
    FinalizeStatements();
    AttachTo(connection);
}

void TAdsQuery::SetSQL(const QString& sql) {
    Close();
    FinalizeStatements();
    m_sql = sql;
    // The ALTER TABLE test belongs to the old text, so ExecSQL parses the new text again.
    m_alter.reset();
    ClearParams();
}

TAdsConnection& TAdsQuery::RequireConnection() const {
    if (!m_connection)
        throw EAdsDatabaseError(QStringLiteral("The query has no connection"), 0, m_sql);
    return *m_connection;
}

void TAdsQuery::RequireOpen() const {
    if (!m_open)
        throw EAdsDatabaseError(QStringLiteral("The query is not open"), 0, m_sql);
}

void TAdsQuery::FinalizeStatements() {
    // sqlite3_finalize accepts a null statement and does nothing, so this works whatever was
    // prepared.
    sqlite3_finalize(m_stmt);
    sqlite3_finalize(m_deleteStmt);
    m_stmt = nullptr;
    m_deleteStmt = nullptr;
}

void TAdsQuery::EnsureStatement(bool live) {
    // A statement is reused only if it was prepared with the same live flag. A live statement has
    // the extra row id column, so switching between the two means preparing again.
    if (m_stmt && m_stmtLive == live)
        return;
    FinalizeStatements();
    TAdsConnection& connection = RequireConnection();
    QString text = SqlDialect::Rewrite(m_sql);
    if (live) {
        // WithRowId yields nothing unless the text is a SELECT of one table; the row id becomes
        // column 0, which Open and Delete depend on.
        const auto withRowId = SqlDialect::WithRowId(text, RowIdColumn);
        if (!withRowId)
            throw EAdsDatabaseError(QStringLiteral("A live row set needs a SELECT of one table"),
                                    SQLITE_MISUSE, m_sql);
        text = *withRowId;
    }
    try {
        m_stmt = connection.PrepareStatement(text, m_sql, true);
    } catch (const EAdsDatabaseError& e) {
        // A join makes "rowid" ambiguous, a sub-select in FROM has none.
        if (live && e.Message().contains(QLatin1String("rowid")))
            throw EAdsDatabaseError(
                QStringLiteral("A live row set needs a SELECT of one table (%1)").arg(e.Message()),
                e.ErrorCode(), m_sql);
        // Every other error, and any error of a statement that is not live, passes on unchanged.
        throw;
    }
    m_stmtLive = live;
}

void TAdsQuery::Prepare() {
    // Once a statement exists this keeps its live flag, so EnsureStatement returns at once;
    // otherwise it prepares a statement that is not live.
    EnsureStatement(m_stmt ? m_stmtLive : false);
}

void TAdsQuery::BindParams() {
    // Reset and clear first, so no value from an earlier run lingers in a parameter that is bound
    // again.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    QSet<QString> used;
    const int count = sqlite3_bind_parameter_count(m_stmt);
    for (int i = 1; i <= count; ++i) {
        const char* raw = sqlite3_bind_parameter_name(m_stmt, i);
        QVariant value;
        bool given = false;
        // Anonymous "?" parameters have no name, so only a positional value can reach them; a name
        // is looked up first and wins over a positional value.
        if (raw && !m_named.isEmpty()) {
            const QString key = paramKey(QString::fromUtf8(raw));
            if (auto it = m_named.constFind(key); it != m_named.constEnd()) {
                value = *it;
                given = true;
                used.insert(key);
            }
        }
        // Position i is the i-th parameter of any kind: Bind(2, x) fills the second parameter even
        // when it is named.
        if (!given && static_cast<size_t>(i) <= m_positionalGiven.size() &&
            m_positionalGiven[static_cast<size_t>(i - 1)]) {
            value = m_positional[static_cast<size_t>(i - 1)];
            given = true;
        }
        if (!given)
            throw EAdsDatabaseError(
                QStringLiteral("No value for parameter %1")
                    .arg(raw ? QString::fromUtf8(raw) : QStringLiteral("?%1").arg(i)),
                SQLITE_RANGE, m_sql);
        const int rc = BindAdsValue(m_stmt, i, value);
        if (rc != SQLITE_OK)
            RequireConnection().Fail(rc, m_sql);
    }
    // A named value that matched no parameter is an error, so ParamByName("idd") on a statement
    // with :id fails instead of binding nothing.
    for (auto it = m_named.constBegin(); it != m_named.constEnd(); ++it)
        if (!used.contains(it.key()))
            throw EAdsDatabaseError(QStringLiteral("Parameter '%1' not found").arg(it.key()),
                                    SQLITE_RANGE, m_sql);
}

TAdsParam TAdsQuery::ParamByName(const QString& name) {
    // The returned parameter keeps a raw pointer to this query and must not outlive it.
    return TAdsParam(this, paramKey(name));
}

void TAdsQuery::Bind(int position, const QVariant& value) {
    if (position < 1)
        throw EAdsDatabaseError(QStringLiteral("Parameter positions start at 1"), SQLITE_RANGE,
                                m_sql);
    const auto index = static_cast<size_t>(position - 1);
    // Both vectors grow together. Bind(3, v) on an empty list leaves positions 1 and 2 unset, and
    // BindParams requires them unless a name supplies the value.
    if (index >= m_positional.size()) {
        m_positional.resize(index + 1);
        m_positionalGiven.resize(index + 1);
    }
    m_positional[index] = value;
    m_positionalGiven[index] = true;
}

void TAdsQuery::ClearParams() {
    m_named.clear();
    m_positional.clear();
    m_positionalGiven.clear();
}

void TAdsQuery::ReadColumns() {
    // The grid opens statements with the same columns again and again: what was gathered for
    // the last row set serves when SQLite names the same columns with the same types.
    QByteArray signature(1, static_cast<char>(m_hidden));
    // The first byte holds m_hidden, so a live and a plain row set with the same columns differ;
    // each name and declared type ends with a '\0'.
    for (int i = m_hidden; i < m_columnCount; ++i) {
        signature += sqlite3_column_name(m_stmt, i);
        signature += '\0';
        signature += sqlite3_column_decltype(m_stmt, i);
        signature += '\0';
    }
    if (signature == m_keptColumns.signature) {
        // A kept copy is reused only on an exact signature match; any change rebuilds the whole
        // set.
        m_columns = m_keptColumns;
        return;
    }
    m_columns = {};
    m_columns.signature = signature;
    for (int i = m_hidden; i < m_columnCount; ++i) {
        const QString name = QString::fromUtf8(sqlite3_column_name(m_stmt, i));
        const QString type = QString::fromUtf8(sqlite3_column_decltype(m_stmt, i));
        // The index counts only visible columns, so the hidden row id never has a field index.
        const int index = static_cast<int>(m_columns.names.size());
        m_columns.names.append(name);
        m_columns.types.append(type);
        m_columns.logical.push_back(type.compare(QLatin1String("Logical"), Qt::CaseInsensitive) ==
                                    0);
        // A join may give two columns one name: the first one is found by name.
        const QString key = name.toCaseFolded();
        if (!m_columns.index.contains(key))
            m_columns.index.insert(key, index);
    }
}

void TAdsQuery::Open(bool live) {
    // Open always starts from a closed state; the order after that is: prepare, refuse writing or
    // column-less statements, find the live table, bind, read the columns, then fetch the first
    // row.
    Close();
    // Unique among all queries, so that a query made where another one was is not taken for it.
    static std::atomic<quint64> openings{0};
    // A process-wide atomic counter, so two queries never share a serial, even when opened from
    // different threads.
    m_openSerial = ++openings;
    EnsureStatement(live);
    if (!sqlite3_stmt_readonly(m_stmt))
        throw EAdsDatabaseError(
            QStringLiteral("A row set is opened on a statement that only reads; run a "
                           "statement that writes with ExecSQL"),
            SQLITE_MISUSE, m_sql);
    m_columnCount = sqlite3_column_count(m_stmt);
    if (m_columnCount == 0)
        throw EAdsDatabaseError(QStringLiteral("The statement returns no rows"), SQLITE_MISUSE,
                                m_sql);
    if (live) {
        // In a live statement column 0 is the row id that WithRowId added, so its source table is
        // the table Delete works on.
        const char* table = sqlite3_column_table_name(m_stmt, 0);
        if (!table)
            throw EAdsDatabaseError(QStringLiteral("A live row set needs a SELECT of one table"),
                                    SQLITE_MISUSE, m_sql);
        m_liveTable = QString::fromUtf8(table);
    }
    BindParams();
    // Set before ReadColumns, which skips the hidden column and puts m_hidden into the signature.
    m_hidden = live ? 1 : 0;
    ReadColumns();
    m_open = true;
    m_live = live;
    // The statement may still have rows; FetchOne steps it until SQLITE_DONE clears this.
    m_pending = true;
    try {
        // First needs m_open, which is why it is set just before; if reading the first row fails,
        // Close undoes the whole Open.
        First();
    } catch (...) {
        Close();
        throw;
    }
}

void TAdsQuery::Close() {
    // The reset happens only when a read was in progress, which is when SQLite holds a read
    // transaction for the statement.
    if (m_stmt && (m_open || m_pending))
        sqlite3_reset(m_stmt); // ends the read transaction
    sqlite3_finalize(m_deleteStmt);
    m_deleteStmt = nullptr;
    m_open = false;
    m_live = false;
    m_pending = false;
    m_hidden = 0;
    m_columnCount = 0;
    m_liveTable.clear();
    // An empty signature means ReadColumns never ran for this opening, so the previous kept
    // columns stay.
    if (!m_columns.signature.isEmpty())
        m_keptColumns = std::move(m_columns);
    m_columns = {};
    m_rows.clear();
    // Keep a little memory for the next Open of this query (the grid's query is
    // opened again and again); give back the rest of a large row set.
    if (m_rows.capacity() > KeptRows)
        std::vector<Row>().swap(m_rows);
    if (m_blocks.size() > KeptBlocks)
        m_blocks.resize(KeptBlocks);
    // Oversized row allocations are always freed; the kept blocks are reused from the start of the
    // first one.
    m_large.clear();
    m_blockIndex = 0;
    m_blockUsed = 0;
    // m_nextSeq is not reset, so a bookmark taken before Close never matches a row of a later
    // Open.
    m_cursor = -1;
    m_bof = true;
    m_eof = true;
}

qint64 TAdsQuery::ExecSQL() {
    Close();
    TAdsConnection& connection = RequireConnection();
    // Only a statement that writes can be an ALTER TABLE: a row set's text is not looked at.
    if (!m_alter)
        m_alter = SqlDialect::ParseAlterTable(m_sql).has_value();
    if (*m_alter)
        return connection.Execute(m_sql);
    EnsureStatement(false);
    BindParams();
    return connection.RunToEnd(m_stmt, m_sql);
}

void TAdsQuery::ConnectionClosing() {
    // The connection's handle is going away, and the statements were prepared on it.
    Close();
    FinalizeStatements();
}

bool TAdsQuery::FinishPendingRead() {
    // Returns whether a read was in progress. Reading the remaining rows lets FetchOne reach
    // SQLITE_DONE and reset the statement, ending its read transaction.
    if (!m_pending)
        return false;
    try {
        FetchAll();
    } catch (const EAdsDatabaseError&) {
        // The rows read so far stay; the error would have come with the next row.
        sqlite3_reset(m_stmt);
        m_pending = false;
    }
    return true;
}

size_t TAdsQuery::WriteRow(char* d, size_t room) const {
    // Offsets, types, then the values themselves; written only when all of it fits in room.
    const int n = m_columnCount;
    // For n columns the header holds n+1 offsets, the last one being the end, then n type bytes.
    // With a row id and the text "abc", n is 2: the header takes 14 bytes, the integer sits at 14
    // to 22, the text at 22 to 25, and 25 is returned.
    const size_t header = sizeof(quint32) * static_cast<size_t>(n + 1) + static_cast<size_t>(n);
    // The full size is returned even when nothing is written, so a call with no room only measures
    // the row.
    const bool write = header <= room;
    size_t offset = header;
    for (int i = 0; i < n; ++i) {
        sqlite3_value* v = sqlite3_column_value(m_stmt, i);
        const int type = sqlite3_value_type(v);
        qint64 integer = 0;
        double real = 0;
        const void* data = nullptr;
        size_t size = 0;
        switch (type) {
        case SQLITE_INTEGER:
            integer = sqlite3_value_int64(v);
            // Integers and reals are copied into locals so that one memcpy path serves every type;
            // NULL keeps size 0 and gets an empty span.
            data = &integer;
            size = sizeof integer;
            break;
        case SQLITE_FLOAT:
            real = sqlite3_value_double(v);
            data = &real;
            size = sizeof real;
            break;
        case SQLITE_TEXT:
            data = sqlite3_value_text(v);
            size = static_cast<size_t>(sqlite3_value_bytes(v));
            break;
        case SQLITE_BLOB:
            data = sqlite3_value_blob(v);
            size = static_cast<size_t>(sqlite3_value_bytes(v));
            break;
        default:
            break;
        }
        // Columns that fit may be written even when the whole row does not; the caller then does
        // not advance m_blockUsed, and the row is written again elsewhere.
        if (write && offset + size <= room) {
            const quint32 at = static_cast<quint32>(offset);
            std::memcpy(d + sizeof(quint32) * static_cast<size_t>(i), &at, sizeof at);
            d[sizeof(quint32) * static_cast<size_t>(n + 1) + static_cast<size_t>(i)] =
                static_cast<char>(type);
            if (size > 0)
                std::memcpy(d + offset, data, size);
        }
        offset += size;
    }
    if (write && offset <= room) {
        const quint32 end = static_cast<quint32>(offset);
        std::memcpy(d + sizeof(quint32) * static_cast<size_t>(n), &end, sizeof end);
    }
    return offset;
}

bool TAdsQuery::FetchOne() {
    if (!m_pending)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_DONE) {
        sqlite3_reset(m_stmt);
        m_pending = false;
        return false;
    }
    if (rc != SQLITE_ROW) {
        // The message is taken before the reset; the reset and the cleared flag stop any further
        // reads of this row set.
        const EAdsDatabaseError error(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_stmt))),
                                      rc, m_sql);
        sqlite3_reset(m_stmt);
        m_pending = false;
        throw error;
    }
    // The values straight from the row, unprotected: they are safe to read while the
    // connection's mutex is held, and it is held for the whole row (each column's call then
    // takes it again without waiting or an atomic step).
    sqlite3_mutex* mutex = sqlite3_db_mutex(sqlite3_db_handle(m_stmt));
    sqlite3_mutex_enter(mutex);
    const auto leave = qScopeGuard([mutex] { sqlite3_mutex_leave(mutex); });
    // The row goes straight into the free end of the current block. One that does not fit is
    // written again where Allocate puts it, its size then being known: the statement still
    // stands on the row.
    char* d = nullptr;
    size_t room = 0;
    // With no block yet, d stays null and room is 0, so the first WriteRow call only measures.
    if (m_blockIndex < m_blocks.size()) {
        d = m_blocks[m_blockIndex].data.get() + m_blockUsed;
        room = m_blocks[m_blockIndex].size - m_blockUsed;
    }
    // Rounded up to 8 so each row starts 8-aligned: a 25-byte row takes 32.
    const size_t size = (WriteRow(d, room) + 7) & ~size_t(7);
    if (size <= room) {
        m_blockUsed += size;
    } else {
        d = Allocate(size);
        WriteRow(d, size);
    }
    // Sequence numbers rise in fetch order and erasing keeps that order, so m_rows stays sorted by
    // seq for GotoBookmark's binary search.
    m_rows.push_back(Row{m_nextSeq++, d});
    return true;
}

char* TAdsQuery::Allocate(size_t size) {
    size = (size + 7) & ~size_t(7);
    // A row larger than a block gets its own allocation in m_large, which Close always frees.
    if (size > BlockSize) {
        m_large.push_back(std::make_unique_for_overwrite<char[]>(size));
        return m_large.back().get();
    }
    // Blocks kept from an earlier opening are reused in order; the unused tail of a skipped block
    // stays empty until Close.
    while (m_blockIndex < m_blocks.size() && m_blockUsed + size > m_blocks[m_blockIndex].size) {
        ++m_blockIndex; // the current block is full
        m_blockUsed = 0;
    }
    if (m_blockIndex == m_blocks.size()) {
        // A query that reads a row or a few (a look-up) keeps to one small block: giving back
        // a full-sized one makes malloc tidy its whole free store.
        const size_t blockSize =
            m_blocks.empty() && size <= FirstBlockSize ? FirstBlockSize : BlockSize;
        m_blocks.push_back({std::make_unique_for_overwrite<char[]>(blockSize), blockSize});
        m_blockUsed = 0;
    }
    char* p = m_blocks[m_blockIndex].data.get() + m_blockUsed;
    m_blockUsed += size;
    return p;
}

void TAdsQuery::FetchAll() {
    while (FetchOne()) {
    }
}

bool TAdsQuery::EnsureRow(int index) {
    // Reads rows only until the index exists; false when the statement runs out first.
    while (static_cast<size_t>(index) >= m_rows.size())
        if (!FetchOne())
            return false;
    return true;
}

TAdsQuery::Cell TAdsQuery::CellAt(int column) const {
    // Out-of-range columns and a missing current row read as an empty NULL cell instead of
    // failing.
    if (m_cursor < 0 || static_cast<size_t>(m_cursor) >= m_rows.size() || column < 0 ||
        column >= m_columnCount - m_hidden)
        return {SQLITE_NULL, nullptr, 0};
    const char* d = m_rows[static_cast<size_t>(m_cursor)].data;
    // Callers count visible columns; adding m_hidden skips the row id. With 2 statement columns
    // and 1 hidden, column 0 reads offsets at bytes 4 and 8 and its type at byte 13.
    const int c = column + m_hidden;
    const quint32 from = readU32(d + sizeof(quint32) * static_cast<size_t>(c));
    const quint32 to = readU32(d + sizeof(quint32) * static_cast<size_t>(c + 1));
    const int type = static_cast<unsigned char>(
        d[sizeof(quint32) * static_cast<size_t>(m_columnCount + 1) + static_cast<size_t>(c)]);
    return {type, d + from, static_cast<int>(to - from)};
}

TAdsField TAdsQuery::FindField(const QString& name) const {
    // Looked up by case-folded name; when two columns share a name, the first one is found.
    auto it = m_columns.index.constFind(name.toCaseFolded());
    if (it == m_columns.index.constEnd())
        return {};
    return TAdsField(this, *it);
}

TAdsField TAdsQuery::FieldByName(const QString& name) const {
    const TAdsField f = FindField(name);
    if (!f.IsValid())
        throw EAdsDatabaseError(QStringLiteral("Field '%1' not found").arg(name), 0, m_sql);
    return f;
}

TAdsField TAdsQuery::Field(int index) const {
    if (index < 0 || index >= FieldCount())
        throw EAdsDatabaseError(QStringLiteral("Field index %1 out of range").arg(index), 0, m_sql);
    return TAdsField(this, index);
}

void TAdsQuery::First() {
    RequireOpen();
    // Bof is set even when there are rows; an empty row set leaves no current row and sets Eof
    // too.
    m_bof = true;
    if (EnsureRow(0)) {
        m_cursor = 0;
        m_eof = false;
    } else {
        m_cursor = -1;
        m_eof = true;
    }
}

void TAdsQuery::Next() {
    RequireOpen();
    // A Next past the last row keeps the cursor on that row and only sets Eof.
    if (m_cursor >= 0 && EnsureRow(m_cursor + 1)) {
        ++m_cursor;
        m_eof = false;
    } else {
        m_eof = true;
    }
    if (m_cursor >= 0)
        m_bof = false;
}

void TAdsQuery::Prior() {
    RequireOpen();
    // At row 0 the cursor stays and Bof is set.
    if (m_cursor > 0) {
        --m_cursor;
        m_bof = false;
    } else {
        m_bof = true;
    }
    if (m_cursor >= 0)
        m_eof = false;
}

void TAdsQuery::Last() {
    RequireOpen();
    // Every row is read; the cursor stands on the last row with Eof set, or on no row when the set
    // is empty.
    FetchAll();
    m_cursor = static_cast<int>(m_rows.size()) - 1;
    m_eof = true;
    m_bof = m_rows.empty();
}

int TAdsQuery::MoveBy(int distance) {
    RequireOpen();
    // Among rows read already the cursor jumps (the grid moves to each cell it draws and back);
    // the steps below end the same way but read rows and meet the ends of the row set.
    if (m_cursor >= 0 && distance != 0) {
        const qint64 target = qint64(m_cursor) + distance;
        if (target >= 0 && target < qint64(m_rows.size())) {
            m_cursor = static_cast<int>(target);
            m_bof = false;
            m_eof = false;
            return distance;
        }
    }
    // The steps stop at an end. With cursor 8, 10 rows read and 2 more in the statement, MoveBy(5)
    // reads them, stops after 3 steps and returns 3.
    int moved = 0;
    while (moved < distance) {
        Next();
        if (m_eof)
            break;
        ++moved;
    }
    while (moved > distance) {
        Prior();
        if (m_bof)
            break;
        --moved;
    }
    return moved;
}

bool TAdsQuery::IsEmpty() {
    RequireOpen();
    // Reads at most the first row.
    return !EnsureRow(0);
}

int TAdsQuery::RecordCount() {
    RequireOpen();
    FetchAll();
    return static_cast<int>(m_rows.size());
}

TAdsBookmark TAdsQuery::GetBookmark() const {
    if (!m_open || m_cursor < 0)
        return 0;
    return m_rows[static_cast<size_t>(m_cursor)].seq;
}

bool TAdsQuery::GotoBookmark(TAdsBookmark bookmark) {
    RequireOpen();
    // Binary search is valid because m_rows stays ordered by seq; a deleted row's seq is simply
    // not found.
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), bookmark,
                                     [](const Row& r, TAdsBookmark b) { return r.seq < b; });
    if (it == m_rows.end() || it->seq != bookmark)
        return false;
    m_cursor = static_cast<int>(it - m_rows.begin());
    m_bof = false;
    m_eof = false;
    return true;
}

void TAdsQuery::Delete() {
    RequireOpen();
    if (!m_live)
        throw EAdsDatabaseError(QStringLiteral("The row set is read-only: open it live to delete"),
                                SQLITE_READONLY, m_sql);
    if (m_cursor < 0)
        throw EAdsDatabaseError(QStringLiteral("There is no current row to delete"), 0, m_sql);
    TAdsConnection& connection = RequireConnection();
    // Prepared once per opening (Close finalizes it), on the table found at Open.
    if (!m_deleteStmt)
        m_deleteStmt = connection.PrepareStatement(QStringLiteral("DELETE FROM %1 WHERE rowid = ?1")
                                                       .arg(SqlDialect::QuoteName(m_liveTable)),
                                                   m_sql, true);
    // The row id is the hidden column 0 of the current row.
    const char* d = m_rows[static_cast<size_t>(m_cursor)].data;
    qint64 rowId;
    // readU32(d) is the offset of the hidden column 0, whose bytes are the row id as WriteRow
    // stored it.
    std::memcpy(&rowId, d + readU32(d), sizeof rowId);
    sqlite3_bind_int64(m_deleteStmt, 1, rowId);
    connection.RunToEnd(m_deleteStmt, m_sql);

    // After the erase, m_cursor already indexes the row that followed; EnsureRow reads it from the
    // statement if it was not read yet.
    m_rows.erase(m_rows.begin() + m_cursor);
    if (EnsureRow(m_cursor)) {
        m_eof = false;
    } else {
        // The last row went: stand on the new last row with Eof set, so a loop
        // "while not Eof" ends instead of visiting that row a second time.
        m_cursor = static_cast<int>(m_rows.size()) - 1;
        m_eof = true;
    }
    // Bof is set only when no rows are left.
    m_bof = m_rows.empty();
}
