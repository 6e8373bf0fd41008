/*
 * Turns a failed statement into a three-line message and sends it to a message box, the error log,
 * both or neither. ExecuteReported catches only EAdsDatabaseError, reports it and returns false.
 */
#include "uLoggedSql.h"

#include "AdsConnection.h"
#include "uDialogs.h"
#include "uLog.h"
#include "uMessages.h"

QString QueryErrorText(const QString& sql, const QString& message) {
    return Msg(u"STR_ERROR_EXECUTING_QUERY") + QLatin1Char('\n') + Msg(u"STR_QUERY", {sql}) +
           QLatin1Char('\n') + Msg(u"STR_ERROR", {message});
}

void ReportQueryError(const QString& sql, const QString& message, bool silent, bool log) {
    const QString text = QueryErrorText(sql, message);
    if (!silent)
        ShowMessageBox(text);
    if (log)
        LogError(text);
}

bool ExecuteReported(TAdsConnection& connection, const QString& sql, bool silent, bool log) {
    try {
        // Any other exception type passes through to the caller unreported.
        connection.Execute(sql);
        return true;
    } catch (const EAdsDatabaseError& e) {
        ReportQueryError(sql, e.Message(), silent, log);
        return false;
    }
}

bool ExecuteLogged(TAdsConnection& connection, const QString& sql) {
    return ExecuteReported(connection, sql, true, true);
}
