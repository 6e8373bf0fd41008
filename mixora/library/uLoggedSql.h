// Statements whose failure is only written to the error log: the start-up's integrity
// statements, the upgrade's updates and the file-name rewrite after a drive move.
#pragma once

#include <QString>

class TAdsConnection;

// The error-log text of a failed statement: "Error executing query.", "Query : <sql>"
// and "Error : <message>" on three lines.
QString QueryErrorText(const QString& sql, const QString& message);

// Runs sql on connection; on failure writes QueryErrorText to the error log and returns
// false. Nothing is shown to the user.
bool ExecuteLogged(TAdsConnection& connection, const QString& sql);
