// A query on a connection: a row set read lazily from one SELECT (optionally live,
// so its current row can be deleted), or a writing statement, with bound parameters.
#pragma once

#include "AdsConnection.h"

#include <QDateTime>
#include <QHash>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

class TAdsQuery;

// A row of an open row set; stays valid while other rows are deleted. 0 is none.
using TAdsBookmark = qint64;

// One column of a query, reading the current row. NULL reads as empty text, 0,
// false and an invalid date.
class TAdsField {
public:
    TAdsField() = default;

    bool IsValid() const { return m_query != nullptr; }
    QString Name() const;
    QString DeclaredType() const; // "Char(100)"; empty for an expression
    bool IsNull() const;
    QString AsString() const; // a Logical column reads "True" / "False"
    int AsInteger() const;    // clamped to 32 bits
    qint64 AsLargeInt() const;
    bool AsBoolean() const;
    double AsFloat() const;
    // From the stored texts 'yyyy/mm/dd' and 'yyyy/mm/dd hh:nn:ss[.zzz]'.
    QDateTime AsDateTime() const;
    // A text value's UTF-8 as stored, valid while the row set stays open; empty for other
    // types.
    QByteArrayView TextView() const;
    QVariant Value() const;

private:
    friend class TAdsQuery;
    TAdsField(const TAdsQuery* query, int column) : m_query(query), m_column(column) {}

    const TAdsQuery* m_query = nullptr;
    int m_column = -1;
};

// A parameter of the query's statement (":name", "@name", "$name"); the value is
// bound, never spliced into the text. Values keep until the SQL text changes.
class TAdsParam {
public:
    void SetValue(const QVariant& value);
    void SetAsString(const QString& value) { SetValue(value); }
    void SetAsInteger(qint64 value) { SetValue(QVariant(static_cast<qlonglong>(value))); }
    void SetAsBoolean(bool value) { SetValue(value); }
    void SetAsFloat(double value) { SetValue(value); }
    void SetAsDate(const QDate& value) { SetValue(value); }
    void SetAsDateTime(const QDateTime& value) { SetValue(value); }
    void Clear() { SetValue(QVariant()); } // NULL

private:
    friend class TAdsQuery;
    TAdsParam(TAdsQuery* query, QString key) : m_query(query), m_key(std::move(key)) {}

    TAdsQuery* m_query;
    QString m_key;
};

class TAdsQuery : public TAdsDataSet {
public:
    explicit TAdsQuery(TAdsConnection* connection = nullptr);
    ~TAdsQuery() override;
    TAdsQuery(const TAdsQuery&) = delete;
    TAdsQuery& operator=(const TAdsQuery&) = delete;

    void SetConnection(TAdsConnection* connection);

    // Setting the text closes the query and forgets the parameter values.
    void SetSQL(const QString& sql);
    QString SQL() const { return m_sql; }

    // Compiles the statement (connecting first); throws on an error in the SQL.
    void Prepare();
    bool IsPrepared() const { return m_stmt != nullptr; }

    // Opens the row set of one statement that only reads; a writing statement or
    // several statements are refused. A live row set (one table) allows Delete().
    // Rows are read from SQLite as the cursor first reaches them.
    void Open(bool live = false);
    void Close();
    bool IsOpen() const { return m_open; }
    bool IsLive() const { return m_open && m_live; }
    // Changes with every Open, and differs from every other query's: a reader that keeps column
    // positions can tell the row set was opened again (perhaps on another statement).
    quint64 OpenSerial() const { return m_openSerial; }

    // Runs a statement that writes; returns the number of rows it changed.
    qint64 ExecSQL();

    // Parameters by name (with or without its ':', ignoring case) or by position
    // (1-based, "?" or the n-th parameter). Every parameter needs a value.
    TAdsParam ParamByName(const QString& name);
    void Bind(int position, const QVariant& value);
    void ClearParams();

    // Columns of the open row set.
    TAdsField FieldByName(const QString& name) const; // throws when missing
    TAdsField FindField(const QString& name) const;   // invalid when missing
    bool FieldExists(const QString& name) const { return FindField(name).IsValid(); }
    TAdsField Field(int index) const;
    int FieldCount() const { return static_cast<int>(m_columns.names.size()); }
    QStringList FieldNames() const { return m_columns.names; }

    // Navigation as the grids and loops expect it: First sets Bof, a Next past the
    // last row sets Eof, Last reads every row and sets Eof.
    void First();
    void Next();
    void Prior();
    void Last();
    int MoveBy(int distance); // returns the rows actually moved
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    bool IsEmpty();
    int RecNo() const { return m_cursor + 1; } // 1-based; 0 without a current row
    int RecordCount();                         // reads every row

    TAdsBookmark GetBookmark() const;
    // False (cursor unchanged) when the row is no longer in the row set.
    bool GotoBookmark(TAdsBookmark bookmark);

    // Deletes the current row from its table (live row sets only); the cursor then
    // stands on the next row, or on the new last row with Eof set.
    void Delete();

protected:
    void ConnectionClosing() override;
    bool FinishPendingRead() override;

private:
    friend class TAdsField;
    friend class TAdsParam;

    struct Row {
        TAdsBookmark seq;
        const char* data; // column offsets, column types, then the values
    };
    struct Cell {
        int type; // SQLite's fundamental type
        const char* data;
        int size;
    };

    TAdsConnection& RequireConnection() const;
    void RequireOpen() const;
    void EnsureStatement(bool live);
    void FinalizeStatements();
    void BindParams();
    bool FetchOne();
    size_t WriteRow(char* d, size_t room) const;
    char* Allocate(size_t size);
    void FetchAll();
    bool EnsureRow(int index);
    Cell CellAt(int column) const;
    void ReadColumns();

    QString m_sql;
    std::optional<bool> m_alter; // an ALTER TABLE, which the connection runs clause by clause
    sqlite3_stmt* m_stmt = nullptr;
    bool m_stmtLive = false;
    sqlite3_stmt* m_deleteStmt = nullptr;
    int m_columnCount = 0; // of the statement, the row id included

    bool m_open = false;
    quint64 m_openSerial = 0;
    bool m_live = false;
    bool m_pending = false; // the statement has rows not read yet
    int m_hidden = 0;       // 1 when column 0 of the statement is the row id
    QString m_liveTable;
    struct Columns {
        QByteArray signature; // the row id flag, then each column's name and declared type
        QStringList names;
        QStringList types;
        std::vector<bool> logical;
        QHash<QString, int> index; // case-folded name -> column
    };
    Columns m_columns;
    Columns m_keptColumns; // of the last row set, for the next Open
    std::vector<Row> m_rows;
    // Row data lives in blocks, one allocation for many rows; a row too large for a
    // block gets one of its own. Close keeps a few blocks for the next Open.
    static constexpr size_t BlockSize = 64 * 1024; // below malloc's mmap threshold
    static constexpr size_t FirstBlockSize = 4 * 1024;
    static constexpr size_t KeptBlocks = 16;
    static constexpr size_t KeptRows = 16 * 1024;
    struct Block {
        std::unique_ptr<char[]> data;
        size_t size;
    };
    std::vector<Block> m_blocks;
    std::vector<std::unique_ptr<char[]>> m_large;
    size_t m_blockIndex = 0;
    size_t m_blockUsed = 0;
    TAdsBookmark m_nextSeq = 1;
    int m_cursor = -1;
    bool m_bof = true;
    bool m_eof = true;

    QHash<QString, QVariant> m_named;   // case-folded name without prefix -> value
    std::vector<QVariant> m_positional; // index 0 is position 1
    std::vector<bool> m_positionalGiven;
};
