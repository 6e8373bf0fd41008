// One random row of a song statement on raw SQLite, the way the data-access layer picks one:
// one pass notes the row id of every row in the statement's order, then the drawn row is read
// by its id, every column as text. The benchmarks' reference for the random pick; a failing
// statement, or one that is no song statement, ends the run.
#pragma once

#include "AdsConnection.h"
#include "SqlDialect.h"
#include "uDataUnit.h"

#include <QRandomGenerator>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sqlite3.h>

inline void CheckSqlite(sqlite3* db, int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
        std::fprintf(stderr, "SQLite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// The raw side with the page cache the layer's connection has, so both read from memory alike.
inline void UseLayerPageCache(sqlite3* db) {
    const QByteArray pragma =
        "PRAGMA cache_size=-" + QByteArray::number(TAdsConnection::PageCacheKiB);
    CheckSqlite(db, sqlite3_exec(db, pragma.constData(), nullptr, nullptr, nullptr));
}

// The number of text bytes of the row read; 0 when the statement has no rows.
inline int RawRandomPick(sqlite3* db, const QString& sql, QRandomGenerator& random) {
    const QString table = SongTableName(sql);
    if (table.isEmpty()) {
        std::fprintf(stderr, "not a song statement: %s\n", qPrintable(sql));
        std::exit(1);
    }
    QString pass = SqlDialect::Rewrite(sql);
    const qsizetype star = pass.indexOf(QStringLiteral("Select *"), 0, Qt::CaseInsensitive);
    pass.replace(star, 8, QStringLiteral("Select %1.rowid, *").arg(table));
    const QByteArray passSql = pass.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    CheckSqlite(db, sqlite3_prepare_v2(db, passSql.constData(), -1, &stmt, nullptr));
    std::vector<sqlite3_int64> rows;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        rows.push_back(sqlite3_column_int64(stmt, 0));
    CheckSqlite(db, rc);
    sqlite3_finalize(stmt);
    if (rows.empty())
        return 0;
    const sqlite3_int64 row = rows[random.bounded(static_cast<int>(rows.size()))];
    CheckSqlite(db,
                sqlite3_prepare_v2(db, "Select * From MP3 where rowid = ?", -1, &stmt, nullptr));
    sqlite3_bind_int64(stmt, 1, row);
    int chars = 0;
    if (sqlite3_step(stmt) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            sqlite3_column_text(stmt, c);
            chars += sqlite3_column_bytes(stmt, c);
        }
    sqlite3_finalize(stmt);
    return chars;
}
