#include "uSqlExecutor.h"

#include "AdsConnection.h"
#include "SqlDialect.h"
#include "uBackgroundStep.h"
#include "uDataUnit.h"
#include "uLoggedSql.h"
#include "uRecordStruct.h"

#include <QDateTime>

TSqlExecutor::TSqlExecutor(TAdsConnection& connection, TPlayListDataSet* dataSet)
    : FConnection(connection), FDataSet(dataSet) {}

bool TSqlExecutor::ExecuteSQL(const QString& sql, bool silent, bool log) {
    // A statement that comes in while the data-access object's worker runs waits for it;
    // one that comes in while another statement runs waits in RunBackgroundStep.
    WaitForTurn([this] { return FDataSet && FDataSet->Busy(); });
    try {
        // The worker's error comes back here, on the GUI thread, to be reported.
        RunBackgroundStep(FThreaded, FRunning, [this, &sql] { FConnection.Execute(sql); });
        return true;
    } catch (const EAdsDatabaseError& e) {
        ReportQueryError(sql, e.Message(), silent, log);
        return false;
    }
}

using SqlDialect::QuoteText;

bool AddToPlayList(TSqlExecutor& sql, const QString& playListID, const QString& guid) {
    if (!IsMP3GUID(guid))
        return false;
    return sql.ExecuteSQL(
        QStringLiteral("INSERT INTO PlayList (PlayListID, MP3GUID) VALUES ('%1', '%2')")
            .arg(QuoteText(playListID), QuoteText(guid)),
        true, true);
}

bool RemoveFromPlayList(TSqlExecutor& sql, const QString& playListID, const QString& guid) {
    if (!IsMP3GUID(guid))
        return false;
    return sql.ExecuteSQL(
        QStringLiteral("Delete FROM PlayList where PlayListID = '%1' and MP3GUID = '%2'")
            .arg(QuoteText(playListID), QuoteText(guid)),
        true, true);
}

bool EmptyPlayList(TSqlExecutor& sql, const QString& playListID) {
    return sql.ExecuteSQL(
        QStringLiteral("Delete FROM PlayList where PlayListID = '%1'").arg(QuoteText(playListID)),
        true, true);
}

bool MarkSongStarted(TSqlExecutor& sql, const QString& guid) {
    if (!IsMP3GUID(guid))
        return false;
    const QString now =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz"));
    return sql.ExecuteSQL(QStringLiteral("UPDATE MP3 SET LastPLayed = '%1' WHERE MP3GUID = '%2'")
                              .arg(now, QuoteText(guid)),
                          true, false);
}

bool CountChosenByUser(TSqlExecutor& sql, TRecordStruct& record) {
    if (!record.ChosenByUser)
        return false;
    record.ChosenByUser = false;
    if (!IsMP3GUID(record.MP3GUID))
        return false;
    // An empty Popularity counts as 0, so the first pick by hand is not lost in NULL + 1.
    return sql.ExecuteSQL(
        QStringLiteral("UPDATE MP3 Set Popularity = IfNull(Popularity, 0) + 1 where MP3GUID = '%1'")
            .arg(QuoteText(record.MP3GUID)),
        true, true);
}
