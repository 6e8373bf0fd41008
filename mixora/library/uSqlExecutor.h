// The main window's executor of single statements on its own connection (connADS): the
// direct statements of the program's commands go through it, on a worker thread when
// queries are threaded, so the window keeps processing events meanwhile.
#pragma once

#include <QString>

class TAdsConnection;
class TPlayListDataSet;
class TRecordStruct;

class TSqlExecutor {
public:
    // dataSet may be null (then nothing else is waited for).
    TSqlExecutor(TAdsConnection& connection, TPlayListDataSet* dataSet);

    // The setting ThreadedQueries.
    void SetThreaded(bool threaded) { FThreaded = threaded; }
    bool Threaded() const { return FThreaded; }
    // A statement is running (on a worker).
    bool Running() const { return FRunning; }

    // Runs one statement; true on success. On an error the query-error message is shown
    // unless silent and written to the error log when log. A statement that arrives while
    // another statement or a background query step runs waits its turn; it is never dropped.
    bool ExecuteSQL(const QString& sql, bool silent, bool log);

private:
    TAdsConnection& FConnection;
    TPlayListDataSet* FDataSet;
    bool FThreaded = false;
    bool FRunning = false;
};

// The standard statements on songs and playlists, run through an executor. Song identities
// may come from outside (network commands, playlist files): one that does not have the
// identity form runs nothing and gives false; values are quoted.
bool AddToPlayList(TSqlExecutor& sql, const QString& playListID, const QString& guid);
bool RemoveFromPlayList(TSqlExecutor& sql, const QString& playListID, const QString& guid);
bool EmptyPlayList(TSqlExecutor& sql, const QString& playListID);
// LastPLayed becomes now.
bool MarkSongStarted(TSqlExecutor& sql, const QString& guid);
// A song picked by hand counts once more in its Popularity (also while that is still empty);
// the record's ChosenByUser is then cleared. Nothing happens without the flag.
bool CountChosenByUser(TSqlExecutor& sql, TRecordStruct& record);
