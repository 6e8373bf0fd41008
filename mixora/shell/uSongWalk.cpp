/*
 * Runs a list of per-song steps over a batch of songs, one song per call to Step(), so the caller
 * decides when the next song comes. A walk is started with StartRows (rows copied from the grid)
 * or StartQuery (a query the walk owns), and both go through Reset. Step reads one row into a
 * TSongRow, runs every step on it through RunSteps and counts the row as done or skipped. End
 * releases the rows and the query, but the counters and Completed keep the last walk's result for
 * CountText and the caller.
 */
#include "uSongWalk.h"

#include "AdsError.h"
#include "AdsQuery.h"

// Keys are stored case-folded, so a field set as "Artist" is found by Field("artist"). A second
// field with the same name replaces the first.
void TSongRow::SetField(const QString& name, const QString& value) {
    FFields.insert(name.toCaseFolded(), value);
}

QString TSongRow::Field(const QString& name) const {
    return FFields.value(name.toCaseFolded());
}

TSongWalk::TSongWalk() = default;
TSongWalk::~TSongWalk() = default;

// End() runs first and drops the rows or the query of any earlier walk. Continue is set to true so
// the walk runs until Escape clears it, and FCompleted stays false until the last row is reached.
void TSongWalk::Reset(const QList<TSongStep>& steps, const QStringList& list) {
    End();
    FSteps = steps;
    FList = list;
    Done = Skipped = Total = Position = 0;
    Continue = true;
    Held = false;
    FWalking = true;
    FCompleted = false;
}

void TSongWalk::StartRows(const QList<TSongRow>& rows, const QList<TSongStep>& steps,
                          const QStringList& list) {
    Reset(steps, list);
    FOwnDataSet = false;
    FRows = rows;
    // Position counts up from 0 against Total, and Step maps it onto the list from the back.
    Total = int(rows.size());
}

bool TSongWalk::StartQuery(TAdsConnection& connection, const QString& sql,
                           const QList<TSongStep>& steps, const QStringList& list) {
    Reset(steps, list);
    FOwnDataSet = true;
    FQuery = std::make_unique<TAdsQuery>(&connection);
    try {
        FQuery->SetSQL(sql);
        FQuery->Open();
        // Total comes from the query's record count. Step also stops at Eof, in case fewer rows
        // arrive.
        Total = FQuery->RecordCount();
        FQuery->First();
    } catch (const EAdsDatabaseError&) {
        // Not walked at all: no step runs on a statement that did not open.
        End();
        return false;
    }
    return true;
}

// The checks run in this order. A walk that is not running returns false. A paused or held walk
// returns true without taking a row. A stop returns false.
bool TSongWalk::Step() {
    if (!FWalking)
        return false;
    if (Paused || Held)
        return true;
    if (!Continue || Position >= Total) {
        // FCompleted copies Continue, so a walk stopped by Escape reports not completed. An empty
        // walk (Total 0) with Continue still set reports completed on its first Step.
        FCompleted = Continue;
        End();
        return false;
    }
    TSongRow row;
    if (FQuery) {
        if (FQuery->Eof()) {
            FCompleted = true;
            End();
            return false;
        }
        for (int i = 0; i < FQuery->FieldCount(); ++i)
            row.SetField(FQuery->Field(i).Name(), FQuery->Field(i).AsString());
        FQuery->Next();
    } else {
        // Rows are read from the last to the first. With Total 3, Positions 0, 1 and 2 read rows
        // 2, 1 and 0.
        row = FRows[Total - 1 - Position];
    }
    ++Position;
    if (RunSteps(row))
        ++Done;
    else
        ++Skipped;
    // The walk ends on the row that finishes it, so that call already returns false and no extra
    // Step is needed.
    if (Position >= Total) {
        FCompleted = true;
        End();
    }
    return FWalking;
}

bool TSongWalk::RunSteps(const TSongRow& row) {
    bool done = false;
    for (const TSongStep& step : FSteps)
        done = step(row, FList) || done;
    return done;
}

void TSongWalk::End() {
    FWalking = false;
    Held = false;
    FRows.clear();
    FQuery.reset();
}

QString TSongWalk::CountText() const {
    // For a walk over its own query with 5 done, 2 skipped and 10 in total, this gives "*
    // Done/Skipped/Total (5/2/10)".
    return QStringLiteral("%1Done/Skipped/Total (%2/%3/%4)")
        .arg(OwnDataSet() ? QStringLiteral("* ") : QString())
        .arg(Done)
        .arg(Skipped)
        .arg(Total);
}
