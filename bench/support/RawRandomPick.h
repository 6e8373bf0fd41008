// One random row of a song statement on raw SQLite, the way the data-access layer picks one:
// count the rows, then read row k with LIMIT 1 OFFSET k, every column as text. The benchmarks'
// reference for the random pick; a failing statement ends the run.
#pragma once

#include "SqlDialect.h"

#include <QRandomGenerator>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include <sqlite3.h>

inline void CheckSqlite(sqlite3* db, int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
        std::fprintf(stderr, "SQLite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// The number of text bytes of the row read; 0 when the statement has no rows.
inline int RawRandomPick(sqlite3* db, const QString& sql, QRandomGenerator& random) {
    const QString rewritten = SqlDialect::Rewrite(sql);
    const QByteArray countSql =
        QString(rewritten)
            .replace(QStringLiteral("Select *"), QStringLiteral("Select Count(*)"))
            .toUtf8();
    sqlite3_stmt* stmt = nullptr;
    CheckSqlite(db, sqlite3_prepare_v2(db, countSql.constData(), -1, &stmt, nullptr));
    CheckSqlite(db, sqlite3_step(stmt));
    const int count = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    if (count <= 0)
        return 0;
    const int k = static_cast<int>(random.bounded(count));
    const QByteArray rowSql = (rewritten + QStringLiteral(" LIMIT 1 OFFSET %1").arg(k)).toUtf8();
    CheckSqlite(db, sqlite3_prepare_v2(db, rowSql.constData(), -1, &stmt, nullptr));
    int chars = 0;
    if (sqlite3_step(stmt) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            chars += sqlite3_column_bytes(stmt, c);
    sqlite3_finalize(stmt);
    return chars;
}
