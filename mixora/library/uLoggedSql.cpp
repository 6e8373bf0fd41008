#include "uLoggedSql.h"

#include "AdsConnection.h"
#include "uDialogs.h"
#include "uLog.h"

QString QueryErrorText(const QString& sql, const QString& message) {
    return QStringLiteral("Error executing query.") + QLatin1Char('\n') +
           QStringLiteral("Query : ") + sql + QLatin1Char('\n') + QStringLiteral("Error : ") +
           message;
}

void ReportQueryError(const QString& sql, const QString& message, bool silent, bool log) {
    const QString text = QueryErrorText(sql, message);
    if (!silent)
        ShowMessageBox(text);
    if (log)
        LogError(text);
}

bool ExecuteLogged(TAdsConnection& connection, const QString& sql) {
    try {
        connection.Execute(sql);
        return true;
    } catch (const EAdsDatabaseError& e) {
        ReportQueryError(sql, e.Message(), true, true);
        return false;
    }
}
