// One table opened by name, for the work that wants it alone: packing and building
// indexes. Exclusive use is across programs (see TAdsFolderLock).
#pragma once

#include "AdsConnection.h"

class TAdsTable : public TAdsDataSet {
public:
    explicit TAdsTable(TAdsConnection* connection = nullptr);
    ~TAdsTable() override;
    TAdsTable(const TAdsTable&) = delete;
    TAdsTable& operator=(const TAdsTable&) = delete;

    void SetConnection(TAdsConnection* connection);
    // The table's name; a file name such as "MP3.ADT" names the table "MP3".
    void SetTableName(const QString& name);
    QString TableName() const { return m_table; }

    // Opens the table (connecting first); fails when it does not exist.
    void Open();
    // Opens it for this program alone; fails while another program has the
    // database open, naming the folder.
    void OpenExclusive();
    void Close();
    bool IsOpen() const { return m_open; }
    bool IsExclusive() const { return m_open && m_exclusive; }

    // Gives the space of deleted rows back to the file (rows are removed physically
    // when deleted already). Needs the table opened exclusively.
    void Pack();

    // CREATE [UNIQUE] INDEX from a key expression "Lower(Album);Track;Lower(Artist)".
    // A unique index on data with duplicates fails with the engine's message.
    // pageSize is accepted for the callers' sake: SQLite has one page size per file.
    void AddIndex(const QString& name, const QString& keyExpression, bool unique, int pageSize = 0);
    // True when the table has an index of that name made by AddIndex with exactly this key
    // and uniqueness (SQLite keeps indexes inside the file, in step with the rows, so one
    // that is there and defined alike needs no rebuilding).
    bool HasIndex(const QString& name, const QString& keyExpression, bool unique);
    // True when the table has a unique index of that name, however it was made.
    bool HasUniqueIndex(const QString& name);
    // Drops the index when the table has it.
    void DropIndex(const QString& name);
    // The share of the database file's pages that deleted rows left free (0 to 1).
    double FreeSpaceShare();

protected:
    void ConnectionClosing() override { Close(); }

private:
    TAdsConnection& RequireConnection() const;
    QString IndexStatement(const QString& name, const QString& keyExpression, bool unique) const;
    void RequireOpen(const char* operation) const;

    QString m_table;
    bool m_open = false;
    bool m_exclusive = false;
};
