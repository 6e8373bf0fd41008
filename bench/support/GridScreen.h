// The song grid's first screen as the grid benchmarks measure it: through the grid's model, or
// the same statement stepped on SQLite itself; and SQLite's plan for a statement on one line.
#pragma once

#include "SqlDialect.h"
#include "uSongGridModel.h"

#include <QStringList>
#include <cstdio>
#include <cstdlib>

#include <sqlite3.h>

// The texts of the first rows of the model, as the grid asks for them.
inline qint64 ReadScreen(TSongGridModel& model, int screenRows) {
    qint64 chars = 0;
    const int rows = qMin(screenRows, model.rowCount());
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            chars += model.data(model.index(r, c)).toString().size();
    return chars;
}

// The statement prepared on SQLite and stepped for as many rows as the model reads when a row
// set opens; the named columns of the first screenRows rows read as text.
inline qint64 RawScreen(sqlite3* db, const QStringList& statement, const QStringList& columnNames,
                        int screenRows) {
    const QByteArray sql = SqlDialect::Rewrite(statement.join('\n')).toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "SQLite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    QList<int> columns;
    for (const QString& name : columnNames) {
        int found = -1;
        for (int i = 0; i < sqlite3_column_count(stmt) && found < 0; ++i)
            if (QString::fromUtf8(sqlite3_column_name(stmt, i))
                    .compare(name, Qt::CaseInsensitive) == 0)
                found = i;
        columns << found;
    }
    qint64 chars = 0;
    for (int r = 0; r < TSongGridModel::FirstBatch && sqlite3_step(stmt) == SQLITE_ROW; ++r)
        for (int c : columns)
            if (r < screenRows)
                chars +=
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                      sqlite3_column_bytes(stmt, c))
                        .size();
    sqlite3_finalize(stmt);
    return chars;
}

inline void PrintPlan(sqlite3* db, const QStringList& statement) {
    const QByteArray sql =
        "EXPLAIN QUERY PLAN " + SqlDialect::Rewrite(statement.join('\n')).toUtf8();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
    QStringList steps;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        steps.append(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3))));
    sqlite3_finalize(stmt);
    std::printf("plan: %s\n", qPrintable(steps.join(QStringLiteral("; "))));
}
