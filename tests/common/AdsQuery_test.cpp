// Row sets: reading values, navigation, bookmarks, live deletes, parameters, the
// one-read-only-statement rule, lazy reading and use from a worker thread.
#include "AdsFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <random>
#include <thread>

namespace {

class AdsQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        conn.SetConnectPath(folder.path());
        conn.Execute("Create Table T (n Integer, name Char(20), flag Logical, stamp TIMESTAMP, "
                     "day Date, f Real)");
        for (int i = 1; i <= 5; ++i)
            conn.Execute(QString("Insert Into T (n, name) VALUES (%1, 'row %1')").arg(i));
    }

    qint64 Count(const QString& table) {
        TAdsQuery q(&conn);
        q.SetSQL("Select Count(*) as c from " + table);
        q.Open();
        return q.FieldByName("c").AsLargeInt();
    }

    TestFolder folder;
    TAdsConnection conn;
};

} // namespace

TEST_F(AdsQueryTest, NavigatesLikeTheGridsExpectAndKeepsBookmarks) {
    TAdsQuery q(&conn);
    q.SetSQL("Select n from T order by n");
    q.Open();
    const TAdsField n = q.FieldByName("N");
    EXPECT_TRUE(q.Bof());
    EXPECT_FALSE(q.Eof());
    EXPECT_EQ(n.AsInteger(), 1);
    q.Next();
    EXPECT_FALSE(q.Bof());
    EXPECT_EQ(n.AsInteger(), 2);
    const TAdsBookmark second = q.GetBookmark();
    q.Prior();
    q.Prior(); // past the start: stays on the first row
    EXPECT_TRUE(q.Bof());
    EXPECT_EQ(q.RecNo(), 1);
    EXPECT_EQ(q.MoveBy(3), 3);
    EXPECT_EQ(n.AsInteger(), 4);
    const TAdsBookmark fourth = q.GetBookmark();
    EXPECT_EQ(q.MoveBy(10), 1); // only one row left
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(n.AsInteger(), 5);
    EXPECT_EQ(q.MoveBy(-2), -2);
    EXPECT_FALSE(q.Eof());
    EXPECT_EQ(n.AsInteger(), 3);
    q.Last();
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(q.RecNo(), 5);
    EXPECT_EQ(q.RecordCount(), 5);

    ASSERT_TRUE(q.GotoBookmark(second));
    EXPECT_EQ(n.AsInteger(), 2);
    ASSERT_TRUE(q.GotoBookmark(fourth));
    EXPECT_EQ(n.AsInteger(), 4);
    EXPECT_FALSE(q.GotoBookmark(fourth + 1000));
    EXPECT_EQ(n.AsInteger(), 4);

    // "while not Eof do Next" visits every row once.
    q.First();
    int visited = 0;
    for (; !q.Eof(); q.Next())
        ++visited;
    EXPECT_EQ(visited, 5);

    q.SetSQL("Select n from T where n > 99");
    q.Open();
    EXPECT_TRUE(q.Bof());
    EXPECT_TRUE(q.Eof());
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_EQ(q.RecNo(), 0);
    EXPECT_EQ(q.RecordCount(), 0);
    EXPECT_EQ(q.GetBookmark(), 0);
    EXPECT_TRUE(q.FieldByName("n").IsNull());
}

TEST_F(AdsQueryTest, MoveByEndsWhereSteppingRowByRowEnds) {
    // One query moves by whole distances, the other takes the same moves a row at a time;
    // rows read already and rows not yet read, past either end, from the first and last row.
    TAdsQuery jump(&conn);
    TAdsQuery step(&conn);
    for (TAdsQuery* q : {&jump, &step}) {
        q->SetSQL("Select n from T order by n");
        q->Open();
    }
    const int moves[] = {2, -1, 0, 1, -2, 4, -4, 3, 1, 1, -3, 9, -1, -9, -1, 6, -5, 4};
    for (const int distance : moves) {
        int stepped = 0;
        while (stepped < distance) {
            step.Next();
            if (step.Eof())
                break;
            ++stepped;
        }
        while (stepped > distance) {
            step.Prior();
            if (step.Bof())
                break;
            --stepped;
        }
        EXPECT_EQ(jump.MoveBy(distance), stepped) << distance;
        EXPECT_EQ(jump.RecNo(), step.RecNo()) << distance;
        EXPECT_EQ(jump.Bof(), step.Bof()) << distance;
        EXPECT_EQ(jump.Eof(), step.Eof()) << distance;
        EXPECT_EQ(jump.FieldByName("n").AsInteger(), step.FieldByName("n").AsInteger());
    }
}

TEST_F(AdsQueryTest, ReadsValuesAndNulls) {
    conn.Execute("Insert Into T (n, name, flag, stamp, day, f) VALUES (6, ' 42 ', True, "
                 "'2024/05/06 07:08:09.010', '2000/01/31', 1.5)");
    conn.Execute("Insert Into T (n) VALUES (7)");
    conn.Execute(QString("Insert Into T (n, name) VALUES (8, '%1')").arg(QString(100000, 'x')));
    TAdsQuery q(&conn);
    q.SetSQL("Select * from T where n >= 6 order by n");
    q.Open();
    EXPECT_EQ(q.FieldNames(), QStringList({"n", "name", "flag", "stamp", "day", "f"}));
    EXPECT_EQ(q.FieldByName("NAME").AsInteger(), 42);
    EXPECT_EQ(q.FieldByName("name").AsString(), " 42 ");
    EXPECT_TRUE(q.FieldByName("flag").AsBoolean());
    EXPECT_EQ(q.FieldByName("flag").AsString(), "True");
    EXPECT_EQ(q.FieldByName("stamp").AsDateTime(),
              QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 10)));
    EXPECT_EQ(q.FieldByName("day").AsDateTime().date(), QDate(2000, 1, 31));
    EXPECT_EQ(q.FieldByName("f").AsFloat(), 1.5);
    EXPECT_EQ(q.FieldByName("f").AsInteger(), 1);
    EXPECT_EQ(q.FieldByName("f").AsString(), "1.5");
    EXPECT_EQ(q.FieldByName("stamp").DeclaredType(), "TIMESTAMP");

    q.Next(); // the row of NULLs
    for (const char* name : {"name", "flag", "stamp", "day", "f"}) {
        const TAdsField f = q.FieldByName(name);
        EXPECT_TRUE(f.IsNull()) << name;
        EXPECT_EQ(f.AsString(), "") << name;
        EXPECT_EQ(f.AsInteger(), 0) << name;
        EXPECT_FALSE(f.AsBoolean()) << name;
        EXPECT_EQ(f.AsFloat(), 0.0) << name;
        EXPECT_FALSE(f.AsDateTime().isValid()) << name;
    }
    q.Next(); // a row larger than the layer's storage blocks
    EXPECT_EQ(q.FieldByName("name").AsString(), QString(100000, 'x'));
    q.Prior();
    EXPECT_EQ(q.FieldByName("n").AsInteger(), 7);
    EXPECT_TRUE(q.FieldByName("name").IsNull());

    EXPECT_FALSE(q.FieldExists("missing"));
    EXPECT_FALSE(q.FindField("missing").IsValid());
    try {
        q.FieldByName("missing");
        FAIL() << "no error for a missing field";
    } catch (const EAdsDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Field 'missing' not found");
    }
}

// Rows of every size keep their values wherever they are stored: across the ends of the
// storage blocks (the first one small), in a block of their own, and in blocks kept from an
// earlier opening of the same query.
TEST_F(AdsQueryTest, RowsOfAnySizeKeepTheirValuesAcrossStorageBlocks) {
    conn.Execute("Create Table W (n Integer, a Char(10), b Blob, r Real)");
    std::mt19937 rng(11);
    std::vector<QString> texts;
    conn.Execute("BEGIN");
    TAdsQuery insert(&conn);
    insert.SetSQL("Insert Into W (n, a, b, r) VALUES (?, ?, ?, ?)");
    for (int i = 0; i < 400; ++i) {
        // Mostly short rows, some of a few kilobytes, a few larger than a whole block.
        const int pick = int(rng() % 100);
        const int size = pick < 80 ? int(rng() % 200) : pick < 97 ? int(rng() % 6000) : 70000;
        texts.push_back(QString(size, QChar(u'a' + i % 26)));
        insert.Bind(1, i);
        insert.Bind(2, i % 7 == 0 ? QVariant() : QVariant(texts.back()));
        insert.Bind(3, QByteArray(i % 5, char(i)));
        insert.Bind(4, i + 0.25);
        insert.ExecSQL();
    }
    conn.Execute("COMMIT");

    TAdsQuery q(&conn);
    auto check = [&](const QString& sql) {
        q.SetSQL(sql);
        q.Open();
        q.Last();
        for (int i = 399; i >= 0; --i, q.Prior()) {
            ASSERT_EQ(q.FieldByName("n").AsInteger(), i);
            if (i % 7 == 0)
                EXPECT_TRUE(q.FieldByName("a").IsNull()) << i;
            else
                EXPECT_EQ(q.FieldByName("a").AsString(), texts[size_t(i)]) << i;
            EXPECT_EQ(q.FieldByName("b").Value().toByteArray(), QByteArray(i % 5, char(i))) << i;
            EXPECT_EQ(q.FieldByName("r").AsFloat(), i + 0.25) << i;
        }
    };
    check("Select * from W order by n");
    // Opened again: the blocks of the first opening are written over.
    check("Select * from W order by n");
    q.Close();
    check("Select n, r, b, a from W order by n");
}

// A query opened again on another statement reads that statement's columns, also when it
// has as many columns or the same names with other types.
TEST_F(AdsQueryTest, OpenedAgainItReadsTheNewStatementsColumns) {
    conn.Execute("Create Table U (n Logical, name Integer)");
    conn.Execute("Insert Into U (n, name) VALUES (True, 77)");
    TAdsQuery q(&conn);
    struct Case {
        const char* sql;
        QStringList names;
        const char* firstType;
        QString firstText;
    };
    const Case cases[] = {
        {"Select n, name from T where n = 1", {"n", "name"}, "INTEGER", "1"},
        {"Select n, name from T where n = 2", {"n", "name"}, "INTEGER", "2"},
        {"Select name as n, n as name from T where n = 1", {"n", "name"}, "Char(20)", "row 1"},
        {"Select n, name from U", {"n", "name"}, "Logical", "True"},
        {"Select name, n from U", {"name", "n"}, "INTEGER", "77"},
        {"Select n from T where n = 3", {"n"}, "INTEGER", "3"},
        {"Select n, name from T where n = 1", {"n", "name"}, "INTEGER", "1"},
    };
    for (const Case& c : cases) {
        q.SetSQL(c.sql);
        q.Open();
        EXPECT_EQ(q.FieldNames(), c.names) << c.sql;
        EXPECT_EQ(q.Field(0).DeclaredType(), QString(c.firstType)) << c.sql;
        EXPECT_EQ(q.Field(0).AsString(), c.firstText) << c.sql;
        EXPECT_EQ(q.FieldByName(c.names.last()).Name(), c.names.last()) << c.sql;
        q.Close();
        EXPECT_EQ(q.FieldCount(), 0) << c.sql;
    }
}

TEST_F(AdsQueryTest, RowSetRunsOneReadOnlyStatementOnly) {
    const char* refused[] = {
        "Delete from T",
        "Insert Into T (n) VALUES (9)",
        "Select n from T; Delete from T",
        "Select n from T where name = 'x'; Update T set n = 0",
    };
    TAdsQuery q(&conn);
    for (const char* sql : refused) {
        q.SetSQL(sql);
        EXPECT_THROW(q.Open(), EAdsDatabaseError) << sql;
        EXPECT_FALSE(q.IsOpen()) << sql;
    }
    // Writing statements run with ExecSQL or Execute, one at a time.
    EXPECT_THROW(conn.Execute("Update T set n = 0 where n = 1; Delete from T"), EAdsDatabaseError);
    q.SetSQL("Delete from T where n = 1; Delete from T");
    EXPECT_THROW(q.ExecSQL(), EAdsDatabaseError);
    EXPECT_EQ(Count("T"), 5);
    TAdsQuery n1(&conn);
    n1.SetSQL("Select n from T where n = 1");
    n1.Open();
    EXPECT_FALSE(n1.Eof()); // the first statement did not run either

    q.SetSQL("Delete from T where n > 3");
    EXPECT_EQ(q.ExecSQL(), 2);
    EXPECT_EQ(Count("T"), 3);
}

TEST_F(AdsQueryTest, LiveRowSetDeletesDuplicatesWhileWalking) {
    conn.Execute(CreateMP3Table);
    conn.Execute(CreatePlayListTable);
    // Case variants of one name must come out next to each other, even with other
    // names between them in byte order; the last rows are duplicates too.
    for (const char* name :
         {"E:\\b.mp3", "E:\\a.mp3", "e:\\A.MP3 ", "E:\\c.mp3", "e:\\c.mp3", "E:\\C.MP3"})
        conn.Execute(QString("Insert Into MP3 (Filename) VALUES ('%1')").arg(name));

    TAdsQuery q(&conn);
    q.SetSQL("Select filename from mp3 order by filename");
    q.Open(true);
    QString kept;
    int deleted = 0;
    while (!q.Eof()) {
        const QString name = q.FieldByName("Filename").AsString().trimmed();
        if (!kept.isEmpty() && name.compare(kept, Qt::CaseInsensitive) == 0) {
            q.Delete();
            ++deleted;
        } else {
            kept = name;
            q.Next();
        }
    }
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(q.FieldByName("filename").AsString(), "E:\\C.MP3"); // the new last row
    EXPECT_EQ(q.RecordCount(), 3);
    TAdsQuery check(&conn);
    check.SetSQL("Select Filename from MP3 order by Filename");
    check.Open();
    EXPECT_EQ(RowsAsText(check),
              std::vector<std::string>({"Filename", "E:\\a.mp3", "E:\\b.mp3", "E:\\C.MP3"}));

    // The same over a table whose row id is its AutoInc column; "Select *" stays the
    // table's columns only.
    for (const char* row : {"('1', '{G}')", "('1', '{G}')", "('2', '{G}')", "('1', '{G}')"})
        conn.Execute(QString("INSERT INTO PlayList (PlayListID, MP3GUID) VALUES %1").arg(row));
    q.SetSQL("Select * from playlist order by PlaylistId, MP3Guid");
    q.Open(true);
    EXPECT_EQ(q.FieldNames(), QStringList({"PlayListID", "AutoID", "MP3GUID"}));
    kept.clear();
    while (!q.Eof()) {
        const QString key = q.FieldByName("PlayListID").AsString().trimmed() +
                            q.FieldByName("MP3GUID").AsString().trimmed();
        if (key == kept) {
            q.Delete();
        } else {
            kept = key;
            q.Next();
        }
    }
    check.SetSQL("Select PlayListID from PlayList order by PlayListID");
    check.Open();
    EXPECT_EQ(RowsAsText(check), std::vector<std::string>({"PlayListID", "1", "2"}));

    // Only live row sets of one table delete.
    check.First();
    EXPECT_THROW(check.Delete(), EAdsDatabaseError);
    check.SetSQL("Select * From MP3 a, PlayList b Where a.MP3GUID = b.MP3GUID");
    EXPECT_THROW(check.Open(true), EAdsDatabaseError);
    EXPECT_EQ(Count("PlayList"), 2);
}

TEST_F(AdsQueryTest, ReadsRowsOnlyWhenTheCursorGetsThere) {
    // Row 3 raises an error when it is computed: an open that read every row at once
    // would fail right away. (No ORDER BY: a sort would compute every row first.)
    TAdsQuery q(&conn);
    q.SetSQL("Select n, case when n = 3 then abs(-9223372036854775807 - 1) else n end as v "
             "from T");
    q.Open();
    EXPECT_EQ(q.FieldByName("v").AsInteger(), 1);
    q.Next();
    EXPECT_EQ(q.FieldByName("v").AsInteger(), 2);
    try {
        q.Next();
        FAIL() << "row 3 was not computed";
    } catch (const EAdsDatabaseError& e) {
        EXPECT_STREQ(e.what(), "integer overflow");
    }
    q.Close();
    q.Open();
    EXPECT_THROW(q.Last(), EAdsDatabaseError);
}

TEST_F(AdsQueryTest, BindsParametersInsteadOfSplicingThem) {
    conn.Execute(CreateMP3Table);
    for (const char* artist : {"O'Brien", "Obrian", "Madonna"})
        conn.Execute(QString("Insert Into MP3 (Artist) VALUES ('%1')")
                         .arg(QString(artist).replace("'", "''")));
    TAdsQuery q(&conn);
    q.SetSQL("Select * from mp3 where ((soundex(artist) = soundex(:artiest)) or (lower(artist) "
             "like :likeartiest )) order by Lower(Artist)");
    q.ParamByName("artiest").SetAsString("O'Brien");
    q.ParamByName(":LikeArtiest").SetAsString("o'b%");
    q.Open();
    EXPECT_EQ(q.RecordCount(), 2);
    q.First();
    EXPECT_EQ(q.FieldByName("Artist").AsString(), "O'Brien");

    // A value is data, never SQL.
    q.ParamByName("artiest").SetAsString("x') or 1=1 or ('");
    q.ParamByName("likeartiest").SetAsString("x' or '1'='1");
    q.Open();
    EXPECT_TRUE(q.IsEmpty());

    // Positional parameters; dates bind as the stored text.
    q.SetSQL("Update MP3 set ImportDate = ?, Fade1Manual = ? where Artist = ?");
    q.Bind(1, QDate(2000, 1, 1));
    q.Bind(2, true);
    q.Bind(3, "Madonna");
    EXPECT_EQ(q.ExecSQL(), 1);
    q.SetSQL("Select Count(*) as c from MP3 where ImportDate = '2000/01/01' and Fade1Manual = "
             "True");
    q.Open();
    EXPECT_EQ(q.FieldByName("c").AsInteger(), 1);

    q.SetSQL("Select * from MP3 where Artist = :a");
    EXPECT_THROW(q.Open(), EAdsDatabaseError); // no value given
    q.ParamByName("a").SetAsString("Madonna");
    q.ParamByName("b").SetAsString("x");
    EXPECT_THROW(q.Open(), EAdsDatabaseError); // no such parameter
}

TEST_F(AdsQueryTest, OpensMovesAndClosesOnAWorkerThread) {
    TAdsConnection fresh; // not connected yet: the worker's Open connects it
    fresh.SetConnectPath(folder.path());
    TAdsQuery q(&fresh);
    q.SetSQL("Select n from T order by n");
    std::thread([&] {
        q.Open();
        q.Last();
    }).join();
    EXPECT_TRUE(fresh.IsConnected());
    EXPECT_EQ(q.RecNo(), 5);
    EXPECT_EQ(q.FieldByName("n").AsInteger(), 5);
    std::thread([&] { q.Close(); }).join();
    EXPECT_FALSE(q.IsOpen());
}

TEST_F(AdsQueryTest, RowSetStillBeingReadDoesNotBlockWritesOrIndexChanges) {
    conn.Execute("Create Index idxN on T (n)");
    TAdsQuery reading(&conn);
    reading.SetSQL("Select n from T order by n");
    reading.Open(); // one row read, the statement still open

    TAdsConnection other;
    other.SetConnectPath(folder.path());
    EXPECT_EQ(other.Execute("Update T set name = 'other' where n = 5"), 1);
    // This connection's open row set holds an older snapshot; the write still goes in.
    EXPECT_EQ(conn.Execute("Update T set name = 'mine' where n = 4"), 1);
    conn.DropIndexes("T");
    EXPECT_TRUE(conn.IndexNames("T").isEmpty());

    // The row set kept its rows.
    EXPECT_EQ(reading.RecordCount(), 5);
    reading.Last();
    EXPECT_EQ(reading.FieldByName("n").AsInteger(), 5);
}

TEST_F(AdsQueryTest, ErrorsCarrySqlitesMessageAndTheStatement) {
    try {
        conn.Execute("Select Foo from T");
        FAIL() << "no error";
    } catch (const EAdsDatabaseError& e) {
        EXPECT_STREQ(e.what(), "no such column: Foo");
        EXPECT_EQ(e.Statement(), "Select Foo from T");
        EXPECT_NE(e.ErrorCode(), 0);
    }
    TAdsQuery q(&conn);
    q.SetSQL("Selec n from T");
    try {
        q.Open();
        FAIL() << "no error";
    } catch (const EAdsDatabaseError& e) {
        EXPECT_STREQ(e.what(), "near \"Selec\": syntax error");
    }

    TAdsConnection missing;
    missing.SetConnectPath(folder.file("no such folder"));
    try {
        missing.Connect();
        FAIL() << "no error";
    } catch (const EAdsDatabaseError& e) {
        EXPECT_TRUE(QString(e.what()).contains(folder.file("no such folder"))) << e.what();
    }
    EXPECT_FALSE(missing.IsConnected());
}
