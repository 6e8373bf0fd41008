// Table layout through the engine layer: multi-clause ALTER TABLE, ALTER COLUMN,
// indexes from key expressions, exclusive open against another process, packing.
#include "AdsFixture.h"
#include "AdsTable.h"
#include "TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Each statement runs in order against MP3 and must succeed both on a table that already has the
// final layout (the first test runs the list twice) and on the old layout. Several ADD or DROP
// clauses can share one statement, and an ALTER COLUMN clause gives the old name, then the new
// name and type.
const char* const UpgradeList[] = {
    "Alter Table MP3 ADD COLUMN Memo Char(100)",
    "Alter Table MP3 ADD COLUMN SubGenre Char(20) ADD COLUMN StartType Char(1) ADD COLUMN "
    "EndType Char(1)",
    "Alter Table MP3 DROP COLUMN Fade1Auto DROP COLUMN Fade2Auto",
    "Alter Table MP3 ADD COLUMN Fade1Manual Logical ADD COLUMN Fade2Manual Logical",
    "Alter Table MP3 ADD COLUMN Bitrate Char(11)",
    "Alter Table MP3 ADD COLUMN Encoder Char(10)",
    "Alter Table MP3 ADD COLUMN Popularity Integer",
    "Alter Table MP3 ADD COLUMN ExternalID Char(10)",
    "Alter Table MP3 ADD COLUMN Duration Integer",
    "Alter Table MP3 ADD COLUMN LoopStart Integer",
    "Alter Table MP3 ADD COLUMN LoopEnd Integer",
    "Alter Table MP3 ADD COLUMN Loopname Char(20)",
    "Alter Table MP3 ADD COLUMN ImportDate Date",
    "Alter Table MP3 ADD COLUMN Checked Logical",
    "Alter Table MP3 ADD COLUMN BreakStart Integer",
    "Alter Table MP3 ADD COLUMN BreakFade Integer",
    "Alter Table MP3 ADD COLUMN BreakEnd Integer",
    "Alter Table MP3 ADD COLUMN IntroStart Integer",
    "Alter Table MP3 ADD COLUMN IntroEnd Integer",
    "Alter Table MP3 ALTER COLUMN Filename Filename Char(325)",
    "Alter Table MP3 ALTER COLUMN Bitrate Bitrate Char(11)",
};

// Each column as "name type" in the order TableColumns returns them, joined by ", ", for example
// "Filename Char(20), A1 Char(1)". A whole layout can then be compared as one string, order and
// declared case included.
std::string ColumnsText(TAdsConnection& conn, const QString& table) {
    QStringList parts;
    for (const TAdsColumn& c : conn.TableColumns(table))
        parts.append(c.Name + " " + c.Type);
    return parts.join(", ").toStdString();
}

// A fresh query opens on its first row, so the result is the header line followed by every row.
std::vector<std::string> Rows(TAdsConnection& conn, const QString& sql) {
    TAdsQuery q(&conn);
    q.SetSQL(sql);
    q.Open();
    return RowsAsText(q);
}

// Each test gets a folder of its own, so tables and the lock file from one test never meet
// another.
class AdsSchemaTest : public ::testing::Test {
protected:
    void SetUp() override { conn.SetConnectPath(folder.path()); }

    TestFolder folder;
    TAdsConnection conn;
};

} // namespace

// A second round must change nothing, so adding a column that exists and dropping one that is gone
// are both accepted. The only difference from the created layout is that ALTER COLUMN widens
// BitRate to Char(11) and renames it to "Bitrate".
TEST_F(AdsSchemaTest, UpgradeListLeavesANewTableAsCreatedButForTheWiderBitrate) {
    conn.Execute(CreateMP3Table);
    const QString created = QString::fromStdString(ColumnsText(conn, "MP3"));
    for (int round = 0; round < 2; ++round)
        for (const char* sql : UpgradeList)
            EXPECT_NO_THROW(conn.Execute(sql)) << sql;
    QString expected = created;
    // Guards the replace below: without this check a changed CreateMP3Table would make the
    // comparison pass or fail for the wrong reason.
    ASSERT_TRUE(expected.contains("BitRate Char(7)"));
    expected.replace("BitRate Char(7)", "Bitrate Char(11)");
    EXPECT_EQ(ColumnsText(conn, "MP3"), expected.toStdString());
}

// The two Fade*Auto columns are dropped, and the added columns follow the kept ones in list order.
// Filename and Bitrate are changed in place, so they keep their positions.
TEST_F(AdsSchemaTest, UpgradeListBringsAnOldTableUpAndKeepsItsRows) {
    conn.Execute("Create Table MP3 (Filename Char(255),Artist Char(100),Title char(100),Fade1Auto "
                 "Logical,Fade2Auto Logical,BitRate Char(7),MP3GUID Char(38))");
    conn.Execute("Insert Into MP3 (Filename, Artist, Title, BitRate, MP3GUID) VALUES "
                 "('E:\\a.mp3', 'Édith', 'Non', '128 kb', '{G}')");
    for (const char* sql : UpgradeList)
        EXPECT_NO_THROW(conn.Execute(sql)) << sql;
    EXPECT_EQ(ColumnsText(conn, "MP3"),
              "Filename Char(325), Artist Char(100), Title char(100), Bitrate Char(11), MP3GUID "
              "Char(38), Memo Char(100), SubGenre Char(20), StartType Char(1), EndType Char(1), "
              "Fade1Manual Logical, Fade2Manual Logical, Encoder Char(10), Popularity INTEGER, "
              "ExternalID Char(10), Duration INTEGER, LoopStart INTEGER, LoopEnd INTEGER, "
              "Loopname Char(20), ImportDate Date, Checked Logical, BreakStart INTEGER, "
              "BreakFade INTEGER, BreakEnd INTEGER, IntroStart INTEGER, IntroEnd INTEGER");
    // Each update touches exactly one row, which shows the added columns start as NULL on the
    // existing row.
    EXPECT_EQ(conn.Execute("UPDATE MP3 SET ImportDate = '2000/01/01' where ImportDate is null"), 1);
    EXPECT_EQ(conn.Execute("UPDATE MP3 SET Checked = False where Checked is null"), 1);
    EXPECT_EQ(Rows(conn, "Select Filename, Artist, Bitrate, ImportDate, Checked from MP3"),
              std::vector<std::string>({"Filename|Artist|Bitrate|ImportDate|Checked",
                                        "E:\\a.mp3|Édith|128 kb|2000/01/01|False"}));
}

// The clauses run one at a time. The failing ALTER COLUMN does not stop A2 from being added after
// it, and the error quotes that clause after the engine's message.
TEST_F(AdsSchemaTest, FailingClauseIsReportedAfterTheOtherClausesRan) {
    conn.Execute("Create Table S (Filename Char(20))");
    try {
        conn.Execute("Alter Table S ADD COLUMN A1 Char(1) ALTER COLUMN Missing X Char(2) ADD "
                     "COLUMN A2 Char(1)");
        FAIL() << "no error";
    } catch (const EAdsDatabaseError& e) {
        EXPECT_STREQ(e.what(), "no such column: Missing (in \"ALTER COLUMN Missing X Char(2)\")");
    }
    EXPECT_EQ(ColumnsText(conn, "S"), "Filename Char(20), A1 Char(1), A2 Char(1)");
    try {
        conn.Execute("Alter Table Nope ADD COLUMN x Integer");
        FAIL() << "no error";
    } catch (const EAdsDatabaseError& e) {
        EXPECT_STREQ(e.what(), "no such table: Nope");
    }
}

TEST_F(AdsSchemaTest, AlterColumnKeepsRowsColumnOrderAndIndexes) {
    conn.Execute("Create Table S (Filename Char(325), Artist Char(100), Bitrate Char(7), Memo "
                 "Char(20))");
    conn.Execute("Insert Into S VALUES ('E:\\a.mp3', 'Édith', '128 kb', 'x')");
    conn.Execute("Insert Into S VALUES ('E:\\b.mp3', NULL, '320 kb', NULL)");
    // Deleting the first row leaves a gap in the rowids (2, 3), so the comparison below also
    // checks that rowids survive the change.
    conn.Execute("Delete from S where Filename = 'E:\\a.mp3'");
    conn.Execute("Insert Into S VALUES ('E:\\c.mp3', 'Abba', NULL, 'x')");
    TAdsTable s(&conn);
    s.SetTableName("S");
    s.OpenExclusive();
    s.AddIndex("idxFilename", "lower(Filename)", true, 2048);
    // The semicolon separates the parts of a compound key expression.
    s.AddIndex("idxBitRate", "Bitrate;Lower(Artist)", false, 2048);
    s.AddIndex("idxMemo", "Memo", false, 2048);
    s.Close();
    conn.Execute("Create Table Seen (Filename Char(325))");
    conn.Execute("Create Trigger S_Seen After Insert On S Begin Insert Into Seen Values "
                 "(new.Filename); End");
    const auto before = Rows(conn, "Select rowid, * from S order by rowid");

    conn.Execute("Alter Table S ALTER COLUMN Bitrate Bitrate Char(11)");
    EXPECT_EQ(ColumnsText(conn, "S"),
              "Filename Char(325), Artist Char(100), Bitrate Char(11), Memo Char(20)");
    EXPECT_EQ(Rows(conn, "Select rowid, * from S order by rowid"), before);
    EXPECT_EQ(conn.IndexNames("S"), QStringList({"idxFilename", "idxBitRate", "idxMemo"}));
    try {
        // 'e:\B.MP3' lowers to the same key as the existing 'E:\b.mp3', so only a kept unique
        // lower(Filename) index refuses this row.
        conn.Execute("Insert Into S (Filename) VALUES ('e:\\B.MP3')");
        FAIL() << "the unique index is gone";
    } catch (const EAdsDatabaseError& e) {
        EXPECT_TRUE(QString(e.what()).startsWith("UNIQUE constraint failed")) << e.what();
    }
    // The table's triggers are kept as well.
    conn.Execute("Insert Into S (Filename) VALUES ('E:\\d.mp3')");
    EXPECT_EQ(Rows(conn, "Select Filename from Seen"),
              std::vector<std::string>({"Filename", "E:\\d.mp3"}));

    // A new name as well: the index follows the column.
    conn.Execute("Alter Table S ALTER COLUMN Memo Remark Char(50)");
    EXPECT_EQ(ColumnsText(conn, "S"),
              "Filename Char(325), Artist Char(100), Bitrate Char(11), Remark Char(50)");
    EXPECT_EQ(Rows(conn, "Select Filename from S where Remark = 'x' order by Filename"),
              std::vector<std::string>({"Filename", "E:\\c.mp3"}));
    EXPECT_EQ(conn.IndexNames("S"), QStringList({"idxFilename", "idxBitRate", "idxMemo"}));

    // An AutoInc table goes on counting where it was.
    conn.Execute(CreatePlayListTable);
    // AutoIDs 1, 2 and 3 are given out, and 3 is then deleted. A counter rebuilt from the
    // remaining rows would give 3 next, so the expected 4 shows the counter was carried over.
    for (int i = 0; i < 3; ++i)
        conn.Execute("INSERT INTO PlayList (PlayListID, MP3GUID) VALUES ('1', 'g')");
    conn.Execute("Delete from PlayList where AutoID = 3");
    conn.Execute("Alter Table PlayList ALTER COLUMN PlayListID PlayListID Char(20)");
    EXPECT_EQ(ColumnsText(conn, "PlayList"),
              "PlayListID Char(20), AutoID AutoInc, MP3GUID Char(38)");
    conn.Execute("INSERT INTO PlayList (PlayListID, MP3GUID) VALUES ('2', 'g')");
    EXPECT_EQ(Rows(conn, "Select AutoID from PlayList where PlayListID = '2'"),
              std::vector<std::string>({"AutoID", "4"}));
}

TEST_F(AdsSchemaTest, IndexesFromKeyExpressionsPerTable) {
    conn.Execute(CreateMP3Table);
    conn.Execute("Insert Into MP3 (Filename, Artist) VALUES ('E:\\a.mp3', 'ABBA')");
    conn.Execute("Insert Into MP3 (Filename, Artist) VALUES ('e:\\A.MP3', 'Abba')");
    TAdsTable mp3(&conn);
    // The ".ADT" ending is dropped, as TableName shows.
    mp3.SetTableName("MP3.ADT");
    EXPECT_EQ(mp3.TableName(), "MP3");
    EXPECT_THROW(mp3.AddIndex("idxArtist", "Lower(Artist)", false, 2048), EAdsDatabaseError);
    mp3.OpenExclusive();
    try {
        mp3.AddIndex("idxFilename", "lower(Filename)", true, 2048);
        FAIL() << "a unique index over duplicate data";
    } catch (const EAdsDatabaseError& e) {
        EXPECT_TRUE(QString(e.what()).startsWith("UNIQUE constraint failed")) << e.what();
    }
    EXPECT_TRUE(conn.IndexNames("MP3").isEmpty());
    mp3.AddIndex("idxFilename", "lower(Filename)", false, 2048);
    mp3.AddIndex("idxArtist", "Lower(Artist);Lower(Title)", false, 2048);
    mp3.Close();

    // Another table may have an index of the same name, as the lookup tool's has.
    conn.Execute(
        "Create Table \"Lookup\" ( Artist Char( 100 ), Title Char( 100 ), Year Char( 4 ))");
    // Index names are looked up per table, so Lookup can reuse idxArtist. IndexNames also finds
    // "lookup" whatever case the table name is given in.
    conn.Execute("Create Unique Index \"ARTIST\" on Lookup( ARTIST, TITLE ) PAGESIZE 2048");
    conn.Execute("CREATE INDEX idxArtist ON Lookup( Artist )");
    EXPECT_EQ(conn.IndexNames("MP3"), QStringList({"idxFilename", "idxArtist"}));
    EXPECT_EQ(conn.IndexNames("lookup"), QStringList({"ARTIST", "idxArtist"}));
    // The two ('a', 'x') rows collide on the unique ARTIST index, so the multi-row insert throws.
    EXPECT_THROW(conn.Execute("Insert Into Lookup (Artist, Title) VALUES (NULL, 'x'), (NULL, "
                              "'x'), ('a', 'x'), ('a', 'x')"),
                 EAdsDatabaseError);

    // Only MP3's indexes go; Lookup's are untouched.
    conn.DropIndexes("MP3");
    EXPECT_TRUE(conn.IndexNames("MP3").isEmpty());
    EXPECT_EQ(conn.IndexNames("Lookup"), QStringList({"ARTIST", "idxArtist"}));
}

TEST_F(AdsSchemaTest, ExclusiveOpenFailsWhileAnotherProcessIsConnected) {
    conn.Execute(CreateMP3Table);
    conn.Disconnect(); // so the child opens the folder with a descriptor of its own

    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    // The child connects as a separate program and signals '1' once connected. It then waits for
    // 'g' before disconnecting, so the parent tries its exclusive open while the child is surely
    // connected.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Only the ends this side uses: if the test ends early, the read sees EOF.
        close(toChild[1]);
        close(toParent[0]);
        int rc = 0;
        try {
            TAdsConnection other("Twinseek");
            other.SetConnectPath(folder.path());
            other.Connect();
            char ready = '1', go;
            // Exit code 2 means a pipe write or read failed; a read of 0 bytes (EOF) counts as a
            // failure.
            rc = write(toParent[1], &ready, 1) == 1 && read(toChild[0], &go, 1) == 1 ? 0 : 2;
            other.Disconnect();
        } catch (...) {
            rc = 1;
        }
        // _exit ends the forked copy without running the test framework's exit handlers or
        // flushing stdio buffers copied from the parent.
        _exit(rc);
    }
    close(toChild[0]);
    close(toParent[1]);
    // Closes the parent's ends on every way out, including a failed ASSERT. The child then reads
    // EOF and exits instead of waiting forever.
    struct Pipes {
        int a, b;
        ~Pipes() {
            close(a);
            close(b);
        }
    } pipes{toChild[1], toParent[0]};
    char ready = 0;
    // Blocks until the child reports that it is connected.
    ASSERT_EQ(read(toParent[0], &ready, 1), 1);

    TAdsTable mp3(&conn);
    mp3.SetTableName("MP3");
    try {
        mp3.OpenExclusive();
        FAIL() << "exclusive while another program has the database open";
    } catch (const EAdsDatabaseError& e) {
        // The error names both the cause and the folder path.
        EXPECT_TRUE(QString(e.what()).contains("another program")) << e.what();
        EXPECT_TRUE(QString(e.what()).contains(folder.path())) << e.what();
    }
    EXPECT_FALSE(mp3.IsOpen());
    EXPECT_NO_THROW(conn.Execute("Update MP3 Set Popularity = 0")); // shared use goes on

    const char go = 'g';
    // Releases the child. Exit status 0 confirms that it connected and received the signal.
    ASSERT_EQ(write(toChild[1], &go, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Other connections of this process do not stand in the way.
    TAdsConnection sameProcess;
    sameProcess.SetConnectPath(folder.path());
    sameProcess.Connect();
    mp3.OpenExclusive();
    EXPECT_TRUE(mp3.IsExclusive());

    // Meanwhile another program cannot even take the shared lock.
    const pid_t probe = fork();
    ASSERT_GE(probe, 0);
    if (probe == 0) {
        const int fd = ::open(QFile::encodeName(folder.file("mixora.db.lock")).constData(),
                              O_RDWR | O_CLOEXEC);
        _exit(fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) != 0 ? 0 : 1);
    }
    ASSERT_EQ(waitpid(probe, &status, 0), probe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    mp3.Close();
}

TEST_F(AdsSchemaTest, PackNeedsExclusiveUseAndKeepsTheRows) {
    conn.Execute("Create Table S (n Integer, t Char(100))");
    // Rows are inserted in n order, so row n gets rowid n + 1.
    for (int i = 0; i < 200; ++i)
        conn.Execute(QString("Insert Into S VALUES (%1, '%2')").arg(i).arg(QString(90, 'x')));
    // A gap in the middle: packing must not number the rows after it anew.
    conn.Execute("Delete from S where n >= 10 or n = 3");
    TAdsTable s(&conn);
    s.SetTableName("S");
    EXPECT_THROW(s.Pack(), EAdsDatabaseError); // not open
    s.Open();
    EXPECT_THROW(s.Pack(), EAdsDatabaseError); // not exclusive
    s.OpenExclusive();
    // Open reads only the first row, so the statement stays open while Pack runs.
    TAdsQuery reading(&conn); // still being read: packing must not fail on it
    reading.SetSQL("Select n from S order by n");
    reading.Open();
    s.Pack();
    EXPECT_EQ(reading.RecordCount(), 9);
    EXPECT_EQ(Rows(conn, "Select Count(*) as c, Sum(n) as total from S"),
              std::vector<std::string>({"c|total", "9|42"}));
    // Every remaining row still has rowid n + 1, for example n = 4 keeps rowid 5 after the gap
    // left by n = 3.
    EXPECT_EQ(Rows(conn, "Select Count(*) as moved from S where rowid <> n + 1"),
              std::vector<std::string>({"moved", "0"}));
    EXPECT_TRUE(conn.IndexNames("S").isEmpty());

    TAdsTable none(&conn);
    none.SetTableName("Nope");
    try {
        // Open reports a missing table with the engine's own message.
        none.Open();
        FAIL() << "no error";
    } catch (const EAdsDatabaseError& e) {
        EXPECT_STREQ(e.what(), "no such table: Nope");
    }
}
