// How a failed statement is reported, and statements whose failure is only written to the
// error log: the start-up's integrity statements, the upgrade's updates and the file-name
// rewrite after a drive move.
#pragma once

#include <QString>

class TAdsConnection;

// The text of a failed statement: the messages STR_ERROR_EXECUTING_QUERY, STR_QUERY with
// the statement and STR_ERROR with the engine's message, on three lines.
QString QueryErrorText(const QString& sql, const QString& message);

// Reports a failed statement: the query-error text in a one-button message unless silent,
// and in the error log when log.
void ReportQueryError(const QString& sql, const QString& message, bool silent, bool log);

// Runs sql on connection (connecting first when needed); true on success, a failure
// reported as ReportQueryError does.
bool ExecuteReported(TAdsConnection& connection, const QString& sql, bool silent, bool log);
// The same, silent and logged: the failure only goes to the error log.
bool ExecuteLogged(TAdsConnection& connection, const QString& sql);
