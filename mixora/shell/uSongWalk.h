// The walk of a batch command over songs: the rows chosen in the song grid, or the rows of a
// statement in a query of its own. One song per Step(), so the window runs between two songs;
// clearing Continue (Escape) stops the walk after the current song.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TAdsConnection;
class TAdsQuery;

// One song row: its fields' texts by name (case ignored).
class TSongRow {
public:
    void SetField(const QString& name, const QString& value);
    // Empty when the row has no such field.
    QString Field(const QString& name) const;

private:
    QHash<QString, QString> FFields;
};

// A per-song step: true when it changed the song (done), false when it left it alone.
using TSongStep = std::function<bool(const TSongRow& row, const QStringList& list)>;

class TSongWalk {
public:
    TSongWalk();
    ~TSongWalk();

    // Walks rows given in grid order from the last to the first, so that a step taking its
    // row out of the grid leaves the places of the rows still to come alone.
    void StartRows(const QList<TSongRow>& rows, const QList<TSongStep>& steps,
                   const QStringList& list = {});
    // Walks the rows of sql, read in a query of its own on connection. False, and nothing to
    // walk, when the statement cannot be opened.
    bool StartQuery(TAdsConnection& connection, const QString& sql, const QList<TSongStep>& steps,
                    const QStringList& list = {});
    // Runs the steps on the next row; false when the rows are used up or the walk was
    // stopped. While Paused or Held it does nothing and returns true.
    bool Step();
    // Lets go of the rows (and the query).
    void End();
    bool Walking() const { return FWalking; }
    // The last walk reached its last row (it was not stopped, nor cut short by an error).
    bool Completed() const { return FCompleted; }

    // Cleared by Escape: the walk stops after the current song.
    bool Continue = false;
    // Set while a fade runs: the walk waits.
    bool Paused = false;
    // Set by a step whose work goes on after it returned (a deck making a song's peaks): the
    // walk waits until it is cleared. A new walk starts unheld.
    bool Held = false;

    int Done = 0;
    int Skipped = 0;
    int Total = 0;
    int Position = 0;
    // The rows come from a query of the walk's own (the user may go on working in the grid).
    bool OwnDataSet() const { return FOwnDataSet; }
    // "Done/Skipped/Total (%d/%d/%d)", with "* " in front for a query of its own.
    QString CountText() const;

private:
    void Reset(const QList<TSongStep>& steps, const QStringList& list);
    bool RunSteps(const TSongRow& row);

    QList<TSongStep> FSteps;
    QStringList FList;
    QList<TSongRow> FRows;
    std::unique_ptr<TAdsQuery> FQuery;
    bool FWalking = false;
    bool FCompleted = false;
    bool FOwnDataSet = false;
};
