#include "uLoggedSql.h"

#include "AdsConnection.h"
#include "uLog.h"

QString QueryErrorText(const QString& sql, const QString& message) {
    return QStringLiteral("Error executing query.") + QLatin1Char('\n') +
           QStringLiteral("Query : ") + sql + QLatin1Char('\n') + QStringLiteral("Error : ") +
           message;
}

bool ExecuteLogged(TAdsConnection& connection, const QString& sql) {
    try {
        connection.Execute(sql);
        return true;
    } catch (const EAdsDatabaseError& e) {
        LogError(QueryErrorText(sql, e.Message()));
        return false;
    }
}
