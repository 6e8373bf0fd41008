// The walk of the batch commands without a window: the order of the rows, the count of done
// and skipped songs, Escape and a fade between two songs, and a statement that cannot be read.
#include "AdsConnection.h"
#include "TempDir.h"
#include "uSongWalk.h"

#include <gtest/gtest.h>

namespace {

QList<TSongRow> Rows(const QStringList& names) {
    QList<TSongRow> rows;
    for (const QString& name : names) {
        TSongRow row;
        row.SetField(QStringLiteral("Filename"), name);
        rows << row;
    }
    return rows;
}

TEST(SongWalk, RowsFromTheLastToTheFirstWithEscapeAndAFade) {
    QStringList visited;
    // Done for names with an "x", skipped for the others.
    const TSongStep step = [&visited](const TSongRow& row, const QStringList& list) {
        visited << row.Field(QStringLiteral("FILENAME")) + list.value(0);
        return row.Field(QStringLiteral("Filename")).contains(u'x');
    };
    TSongWalk walk;
    walk.StartRows(Rows({"a", "bx", "c", "dx"}), {step}, {"!"});
    EXPECT_TRUE(walk.Step());
    EXPECT_TRUE(walk.Step());
    EXPECT_EQ(visited, (QStringList{"dx!", "c!"}));
    EXPECT_EQ(walk.CountText(), QStringLiteral("Done/Skipped/Total (1/1/4)"));
    walk.Paused = true; // a fade runs: nothing happens
    EXPECT_TRUE(walk.Step());
    EXPECT_EQ(walk.Position, 2);
    walk.Paused = false;
    walk.Held = true; // a step's work goes on: nothing happens either
    EXPECT_TRUE(walk.Step());
    EXPECT_EQ(walk.Position, 2);
    walk.Held = false;
    walk.Continue = false; // Escape
    EXPECT_FALSE(walk.Step());
    EXPECT_FALSE(walk.Walking());
    EXPECT_FALSE(walk.Completed());
    EXPECT_EQ(visited.size(), 2) << "stopped after the current song";

    // Two steps: a row counts as done when either changed it.
    visited.clear();
    walk.StartRows(Rows({"a", "bx"}),
                   {step, [](const TSongRow&, const QStringList&) { return false; }});
    while (walk.Step()) {
    }
    EXPECT_EQ(walk.CountText(), QStringLiteral("Done/Skipped/Total (1/1/2)"));
    EXPECT_TRUE(walk.Completed());
    // A step that holds the last row: the walk is over all the same.
    walk.StartRows(Rows({"a"}), {[&walk](const TSongRow&, const QStringList&) {
                       walk.Held = true;
                       return true;
                   }});
    EXPECT_FALSE(walk.Step());
    EXPECT_TRUE(walk.Completed());
    EXPECT_FALSE(walk.Held);
}

TEST(SongWalk, AQueryOfItsOwnAndOneThatCannotBeRead) {
    TestFolder dir;
    TAdsConnection db;
    db.SetConnectPath(dir.path());
    db.Execute(QStringLiteral("Create Table MP3 (MP3GUID Char(38), Filename Char(255))"));
    for (const char* name : {"one", "two", "three"})
        db.Execute(QStringLiteral("Insert Into MP3 (MP3GUID, Filename) VALUES ('g', '%1')")
                       .arg(QLatin1String(name)));
    QStringList visited;
    TSongWalk walk;
    ASSERT_TRUE(walk.StartQuery(db, QStringLiteral("Select * From MP3 order by Filename"),
                                {[&visited](const TSongRow& row, const QStringList&) {
                                    visited << row.Field(QStringLiteral("Filename"));
                                    return true;
                                }}));
    while (walk.Step()) {
    }
    EXPECT_EQ(visited, (QStringList{"one", "three", "two"}));
    EXPECT_EQ(walk.CountText(), QStringLiteral("* Done/Skipped/Total (3/0/3)"));

    visited.clear();
    EXPECT_FALSE(walk.StartQuery(db, QStringLiteral("Select * From NoSuchTable"),
                                 {[&visited](const TSongRow&, const QStringList&) {
                                     visited << QStringLiteral("ran");
                                     return true;
                                 }}));
    EXPECT_FALSE(walk.Step());
    EXPECT_TRUE(visited.isEmpty());
}

} // namespace
