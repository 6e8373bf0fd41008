// The start-up's open-and-check sequence on real database files: a new database, the
// upgrade of an old one, the clean-ups of doubled songs and playlist entries, the index
// rebuild and the repair of empty values.
#include "LibraryFixture.h"
#include "uDatabaseSchema.h"

#include <QHash>
#include <sqlite3.h>

namespace {

const QStringList MP3IndexNames = {"idxFilename", "idxAlbum",    "idxArtist",  "idxTitle",
                                   "idxGenre",    "idxSubGenre", "idxYear",    "idxBPM",
                                   "idxBitRate",  "idxLaatst",   "idxMP3GUID", "idxAvailable",
                                   "idxDeleted"};

// Column name (lower-cased) -> declared type (upper-cased, no blanks).
QHash<QString, QString> ColumnTypes(TAdsConnection& connection, const QString& table) {
    QHash<QString, QString> types;
    for (const TAdsColumn& c : connection.TableColumns(table))
        types.insert(c.Name.toLower(), c.Type.toUpper().remove(' '));
    return types;
}

// The columns the creating statement of MP3 declares, in the same form.
QHash<QString, QString> CreatedColumns() {
    QString list = QString::fromLatin1(CreateMP3Table);
    list = list.mid(list.indexOf('(') + 1);
    list.chop(1);
    QHash<QString, QString> types;
    for (const QString& column : list.split(',')) {
        const QStringList parts = column.trimmed().split(' ');
        types.insert(parts[0].toLower(), parts[1].toUpper());
    }
    return types;
}

} // namespace

TEST_F(LibraryTest, AFreshFolderGetsBothTablesWithTheirIndexesAndTheNextStartUpgradesIt) {
    ASSERT_NO_THROW(Open());

    EXPECT_EQ(ColumnTypes(Db(), "MP3"), CreatedColumns());
    EXPECT_EQ(Db().IndexNames("MP3"), MP3IndexNames);
    EXPECT_EQ(Db().IndexNames("PlayList"), QStringList{"idxPLID"});
    Exec("Insert into PlayList (PlayListID, MP3GUID) values ('1', '{A}')");
    EXPECT_THROW(Exec("Insert into PlayList (PlayListID, MP3GUID) values ('1', '{A}')"),
                 EAdsDatabaseError)
        << "idxPLID is unique";
    EXPECT_FALSE(SavedSettings().ValueExists("Database", "DatabaseVersion"));
    EXPECT_EQ(progress, QStringList({"Check mp3 table", "Check playlist table", "Update MP3 index",
                                     "Check Database Integrity"}));
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_TRUE(ErrorLog().isEmpty()) << ErrorLog().toStdString();

    // The next start runs the upgrade list once: Bitrate widens, old rows get an import
    // date and a review mark, and the level is written at once.
    Exec("Insert into MP3 (Filename, MP3GUID) values ('/m/a.mp3', '{A}')");
    progress.clear();
    ASSERT_NO_THROW(Open());
    EXPECT_EQ(ColumnTypes(Db(), "MP3").value("bitrate"), "CHAR(11)");
    EXPECT_EQ(Select("Select ImportDate, Checked from MP3"), QStringList{"2000/01/01|False"});
    EXPECT_EQ(SavedSettings().ReadInteger("Database", "DatabaseVersion", 0), 5);
    EXPECT_EQ(Db().IndexNames("MP3"), MP3IndexNames);
    // The indexes are kept from the first start: none is built again.
    EXPECT_EQ(progress, QStringList({"Check mp3 table", "Check playlist table", "Update MP3 index",
                                     "Check Database Integrity"}));

    // From then on the list does not run again.
    Exec("Insert into MP3 (Filename, MP3GUID) values ('/m/b.mp3', '{B}')");
    ASSERT_NO_THROW(Open());
    EXPECT_EQ(Select("Select ImportDate from MP3 where MP3GUID = '{B}'"), QStringList{"NULL"});
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_TRUE(ErrorLog().isEmpty()) << ErrorLog().toStdString();
}

TEST_F(LibraryTest, AnOldLayoutEndsWithTheCreatedColumnsAndItsRowsKeepTheirValues) {
    Exec("Create Table MP3 (Filename Char(255),Artist Char(100),Title char(100),Genre "
         "char(20),Year char(4),BPM char(6),Album Char(100),Track Char(4),LastPLayed "
         "TIMESTAMP,Cue1 Integer,Fade1 Integer,FadeType1 Integer,Fade1Auto Logical,Cue2 "
         "Integer,Fade2 Integer,FadeType2 Integer,Fade2Auto Logical,BitRate Char(7),Available "
         "Logical,Deleted Logical,Fo Logical,MP3GUID Char(38))");
    Exec(CreatePlayListTable);
    Exec("Insert into MP3 (Filename, Artist, Cue1, Fade1Auto, BitRate, Available, MP3GUID) "
         "values ('/m/a.mp3', 'Anna', 1200, True, '128 kbit', True, '{A}')");
    Exec("Insert into MP3 (Filename, Artist, MP3GUID) values ('/m/b.mp3', 'Bo', '{B}')");

    ASSERT_NO_THROW(Open());

    QHash<QString, QString> expected = CreatedColumns();
    expected["bitrate"] = "CHAR(11)";
    expected["encoder"] = "CHAR(10)";
    EXPECT_EQ(ColumnTypes(Db(), "MP3"), expected);
    EXPECT_EQ(Select("Select Filename, Artist, Cue1, Bitrate, ImportDate, Checked from MP3 order "
                     "by Filename"),
              QStringList({"/m/a.mp3|Anna|1200|128 kbit|2000/01/01|False",
                           "/m/b.mp3|Bo|NULL|NULL|2000/01/01|False"}));
    EXPECT_EQ(SavedSettings().ReadInteger("Database", "DatabaseVersion", 0), 5);
    EXPECT_TRUE(ErrorLog().isEmpty()) << ErrorLog().toStdString();
}

TEST_F(LibraryTest, AtTheCurrentLevelAnOldLayoutStaysAndEachFailingRepairIsLogged) {
    settings.WriteInteger("Database", "DatabaseVersion", 5);
    // Every column an index needs is there; the newer ones are not.
    Exec("Create Table MP3 (Filename Char(255),Artist Char(100),Title char(100),Genre "
         "char(20),SubGenre char(20),Year char(4),BPM char(6),Album Char(100),Track "
         "Char(4),LastPLayed TIMESTAMP,Fade1Auto Logical,BitRate Char(7),Available "
         "Logical,Deleted Logical,MP3GUID Char(38))");
    Exec(CreatePlayListTable);
    Exec("Insert into MP3 (Filename, Available, MP3GUID) values ('/m/a.mp3', False, '{A}')");

    ASSERT_NO_THROW(Open());

    EXPECT_TRUE(ColumnTypes(Db(), "MP3").contains("fade1auto")) << "the upgrade list did not run";
    // The repairs that can run still did.
    EXPECT_EQ(Select("Select Available from MP3"), QStringList{"True"});
    const QString log = ErrorLog();
    // One line per failing statement, the three parts joined.
    EXPECT_TRUE(log.contains("Error executing query. Query : Update MP3 Set Popularity = 0 where "
                             "( Popularity IS NULL) Error : no such column: Popularity"))
        << log.toStdString();
    EXPECT_EQ(log.count("Error executing query."), 8) << log.toStdString();
    // The search index needs Memo: the searches then read every song.
    EXPECT_TRUE(log.contains("CheckSearchIndex. Error : ")) << log.toStdString();
    EXPECT_EQ(log.count('\n'), 9);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(LibraryTest, DuplicateSongsGoEvenWhereTheyDoNotSortTogetherAndTheirPlaylistEntriesMove) {
    Open();
    Db().DropIndexes("MP3"); // as an older program may have left it
    struct {
        const char* filename;
        const char* guid;
    } songs[] = {
        {"/m/Song.mp3", "{G1}"}, {"/m/song.MP3", "{G2}"}, // case only: /m/Song.mp3 stays
        {" /m/b.mp3", "{G3}"},   {"/M/B.mp3", "{G4}"},    // blank and case, with /m/a.mp3
        {"/m/a.mp3", "{G5}"},                             // sorting between them
        {"/m/d.mp3", "{G8}"},    {"/m/d.mp3  ", "{G7}"},  // the removed row's identity is
        {"/m/e.mp3", "{G7}"},                             // also that of another song
    };
    for (const auto& s : songs)
        Exec(QString("Insert into MP3 (Filename, MP3GUID) values ('%1', '%2')")
                 .arg(s.filename, s.guid));
    struct {
        const char* list;
        const char* guid;
    } entries[] = {
        {"1", "{G1}"}, {"1", "{G2}"}, // doubled once G2 becomes G1: G1's own entry stays
        {"2", "{G2}"},                // moves to G1
        {"3", "{G4}"},                // moves to G3
        {"4", "{G5}"},                // untouched
        {"5", "{G7}"},                // stays with /m/e.mp3
    };
    for (const auto& e : entries)
        Exec(QString("Insert into PlayList (PlayListID, MP3GUID) values ('%1', '%2')")
                 .arg(e.list, e.guid));

    ASSERT_NO_THROW(Open());

    EXPECT_EQ(Select("Select Filename from MP3 order by Filename"),
              QStringList({" /m/b.mp3", "/m/a.mp3", "/m/d.mp3", "/m/e.mp3", "/m/Song.mp3"}));
    EXPECT_EQ(Select("Select AutoID, PlayListID, MP3GUID from PlayList order by AutoID"),
              QStringList({"1|1|{G1}", "3|2|{G1}", "4|3|{G3}", "5|4|{G5}", "6|5|{G7}"}));
    // One action-log line per removed row.
    const QStringList lines = ActionLog().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << ActionLog().toStdString();
    const QStringList caseLine = lines.filter("\"/m/song.MP3\" {G2}");
    ASSERT_EQ(caseLine.size(), 1);
    EXPECT_TRUE(caseLine[0].contains("kept \"/m/Song.mp3\" {G1}")) << caseLine[0].toStdString();
    EXPECT_TRUE(caseLine[0].contains("moved: 1, dropped as doubles: 1"));
    EXPECT_EQ(lines.filter("\"/M/B.mp3\" {G4}; kept \" /m/b.mp3\" {G3}").size(), 1);
    EXPECT_EQ(lines
                  .filter("\"/m/d.mp3  \" {G7}; kept \"/m/d.mp3\" {G8}; playlist entries "
                          "moved: 0")
                  .size(),
              1);
    EXPECT_EQ(Db().IndexNames("PlayList"), QStringList{"idxPLID"});
    EXPECT_TRUE(ErrorLog().isEmpty()) << ErrorLog().toStdString();
}

TEST_F(LibraryTest, ASongTwiceInOnePlaylistIsThereOnceAfterAStart) {
    Open();
    Db().DropIndexes("PlayList"); // as an older program may have left it
    for (const char* values : {"('7', '{G5}')", "('8', '{G5}')", "('7', '{G6}')", "('7', '{G5}')",
                               "(' 7', '{g5}')", "('7 ', '{G5} ')"})
        Exec(QString("Insert into PlayList (PlayListID, MP3GUID) values %1").arg(values));

    ASSERT_NO_THROW(Open());

    const QStringList rows = Select("Select PlayListID, MP3GUID from PlayList order by AutoID");
    EXPECT_EQ(rows.size(), 3) << rows.join(", ").toStdString();
    EXPECT_TRUE(rows.contains("8|{G5}"));
    EXPECT_TRUE(rows.contains("7|{G6}"));
    EXPECT_EQ(Db().IndexNames("PlayList"), QStringList{"idxPLID"});
    EXPECT_THROW(Exec("Insert into PlayList (PlayListID, MP3GUID) values ('7', '{G6}')"),
                 EAdsDatabaseError)
        << "the cleaned table takes the unique index";
}

TEST_F(LibraryTest, EveryStartRepairsEmptyValuesAndMakesAllSongsAvailable) {
    Open();
    Exec("Insert into MP3 (Filename, MP3GUID, Available) values ('/m/a.mp3', '{A}', False)");
    Exec("Insert into MP3 (Filename, MP3GUID) values ('/m/b.mp3', '{B}')");
    Exec("Insert into MP3 (Filename, MP3GUID, Available, Deleted, Popularity, Fade1Manual, "
         "BreakStart, IntroStart, Checked) values ('/m/c.mp3', '{C}', True, True, 4, True, 10, "
         "20, True)");

    ASSERT_NO_THROW(Open());

    EXPECT_EQ(Select("Select MP3GUID, Available, Deleted, Popularity, Fade1Manual, BreakStart, "
                     "BreakFade, BreakEnd, IntroStart, IntroEnd, Checked, Cue1 from MP3 order "
                     "by MP3GUID"),
              QStringList({"{A}|True|False|0|False|-1|-1|-1|-1|-1|False|NULL",
                           "{B}|True|False|0|False|-1|-1|-1|-1|-1|False|NULL",
                           "{C}|True|True|4|True|10|-1|-1|20|-1|True|NULL"}));
}

TEST_F(LibraryTest, CreateFailuresAreShownAndLoggedAndTheCheckThatCannotRunIsThrown) {
    TAdsPlayListDataSet missing(folder.file("no such folder"));
    EXPECT_THROW(missing.OpenDatabase(settings), EAdsDatabaseError);
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_TRUE(dialogs.shown[0].startsWith(
        "message: Error occured while creating the MP3 database. Error : The database folder"));
    EXPECT_TRUE(dialogs.shown[1].startsWith(
        "message: Error occured while creating the Playlist database. Error : The database "
        "folder"));
    const QString log = ErrorLog();
    EXPECT_TRUE(log.contains("CreateDatabase->Mp3. Error : The database folder"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("CreateDatabase->Playlist. Error : The database folder"));
}

TEST_F(LibraryTest, AStartKeepsIndexesDefinedAlikeAndMakesAgainThoseThatAreMissingOrDiffer) {
    ASSERT_NO_THROW(Open());
    ASSERT_NO_THROW(Open()); // the second start still runs the upgrade list
    const QString indexes =
        "Select name, rootpage, sql from sqlite_schema where type = 'index' and sql is not null "
        "order by name";
    const QStringList before = Select(indexes);
    ASSERT_EQ(before.size(), MP3IndexNames.size() + 1);

    ASSERT_NO_THROW(Open());
    EXPECT_EQ(Select(indexes), before) << "a usual start builds nothing";

    // One missing, one with another key, a playlist index made plain, and one of another
    // version.
    Db().Handle();
    for (const char* sql :
         {"DROP INDEX \"MP3.idxYear\"", "DROP INDEX \"MP3.idxTitle\"",
          "CREATE INDEX \"MP3.idxTitle\" ON MP3 (Title)", "DROP INDEX \"PlayList.idxPLID\"",
          "CREATE INDEX \"PlayList.idxPLID\" ON PlayList (PlayListID, MP3GUID)",
          "CREATE INDEX \"MP3.idxOld\" ON MP3 (Memo)"})
        ASSERT_EQ(sqlite3_exec(Db().Handle(), sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    progress.clear();
    ASSERT_NO_THROW(Open());
    EXPECT_EQ(Db().IndexNames("MP3").size(), MP3IndexNames.size());
    EXPECT_FALSE(Db().IndexNames("MP3").contains("idxOld"));
    QStringList sqlOf = Select(indexes);
    QStringList beforeSql = before;
    for (QStringList* list : {&sqlOf, &beforeSql})
        for (QString& row : *list)
            row = row.section('|', 2); // the rootpages of rebuilt indexes change
    EXPECT_EQ(sqlOf, beforeSql);
    EXPECT_TRUE(progress.contains("Create playlist index"));
    Exec("Insert into PlayList (PlayListID, MP3GUID) values ('1', '{A}')");
    EXPECT_THROW(Exec("Insert into PlayList (PlayListID, MP3GUID) values ('1', '{A}')"),
                 EAdsDatabaseError)
        << "idxPLID is unique again";
    EXPECT_TRUE(ErrorLog().isEmpty()) << ErrorLog().toStdString();
}

TEST_F(LibraryTest, AStartPacksOnlyWhenATenthOfTheFileIsFreeAndAnalysesOnlyStaleStatistics) {
    ASSERT_NO_THROW(Open());
    const QString memo = QString(90, 'm');
    Exec("BEGIN");
    for (int i = 0; i < 3000; ++i)
        Exec(QString("Insert into MP3 (Filename, MP3GUID, Memo, Artist, Title) values "
                     "('/m/%1.mp3', '{%1}', '%2', '%2', '%2')")
                 .arg(i)
                 .arg(memo));
    Exec("COMMIT");
    auto pragma = [this](const char* name) {
        return Select(QString("PRAGMA %1").arg(name)).value(0).toInt();
    };
    auto statRows = [this] {
        return Select("Select stat from sqlite_stat1 where idx = 'MP3.idxArtist'")
            .value(0)
            .section(' ', 0, 0)
            .toInt();
    };

    // Grown from nothing: the statistics are made.
    ASSERT_NO_THROW(Open());
    EXPECT_EQ(statRows(), 3000);

    // A third of the songs gone: over a tenth of the file is free.
    Exec("Insert into MP3 (Filename, MP3GUID) values ('/m/x.mp3', '{X}')");
    Exec("Delete from MP3 where Filename < '/m/2'"); // /m/0.. and /m/1.., about a third
    const int pagesBefore = pragma("page_count");
    const int freeAfterDelete = pragma("freelist_count");
    ASSERT_GT(freeAfterDelete * 10, pagesBefore) << "the delete freed over a tenth";
    Exec("Insert into MP3 (Filename, MP3GUID) values ('/m/y.mp3', '{Y}')");

    // Packed (the file shrinks by most of what was free; the search index's own upkeep may
    // free a few pages after), and the song count changed by a third: analysed again.
    ASSERT_NO_THROW(Open());
    EXPECT_LT(pragma("page_count"), pagesBefore - freeAfterDelete / 2);
    const int songs = Select("Select count(*) from MP3").value(0).toInt();
    EXPECT_EQ(statRows(), songs);

    // A small change, some pages freed but under a tenth and under a tenth of the songs:
    // neither.
    Exec("Delete from MP3 where Filename >= '/m/20' and Filename < '/m/21'");
    const int freed = pragma("freelist_count");
    const int pages = pragma("page_count");
    ASSERT_GT(freed, 0);
    ASSERT_LT(freed * 10, pages);
    ASSERT_NO_THROW(Open());
    EXPECT_EQ(statRows(), songs);
    EXPECT_GE(pragma("page_count"), pages) << "not packed";
    EXPECT_GE(pragma("freelist_count"), freed) << "not packed";
    EXPECT_TRUE(ErrorLog().isEmpty()) << ErrorLog().toStdString();
}

TEST_F(LibraryTest, WithTheIndexesInPlaceDoublesTheyCannotCatchAreStillCleanedUp) {
    ASSERT_NO_THROW(Open());
    ASSERT_NO_THROW(Open());
    ASSERT_EQ(Db().IndexNames("MP3").size(), MP3IndexNames.size());
    // Blanks at either end get past the unique index on Lower(Filename); so do playlist
    // entries that differ only in case, past the exact tie-break of idxPLID.
    Exec("Insert into MP3 (Filename, MP3GUID) values ('/m/a.mp3', '{A}')");
    Exec("Insert into MP3 (Filename, MP3GUID) values ('/M/A.mp3 ', '{B}')");
    Exec("Insert into MP3 (Filename, MP3GUID) values ('/m/c.mp3', '{C}')");
    Exec("Insert into PlayList (PlayListID, MP3GUID) values ('7', '{C}')");
    Exec("Insert into PlayList (PlayListID, MP3GUID) values ('7', '{c}')");
    ASSERT_NO_THROW(Open());
    EXPECT_EQ(Select("Select MP3GUID from MP3 order by MP3GUID"), QStringList({"{A}", "{C}"}));
    EXPECT_EQ(Select("Select count(*) from PlayList"), QStringList{"1"});
    EXPECT_TRUE(ErrorLog().isEmpty()) << ErrorLog().toStdString();

    // The checks that let a clean library skip the ordered passes.
    struct Case {
        const char* value;
        int trimmed, plainKey;
    };
    const Case cases[] = {
        {"", 1, 1},  {"{0A1B-C}", 1, 1}, {"{0a1b-c}", 1, 0}, {" x", 0, 0},         {"x\t", 0, 0},
        {"É", 1, 0}, {"x\u00a0", 0, 0},  {"a\u00a0b", 1, 0}, {"\u3000日本", 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Select(QString("Select mx_trimmed('%1'), mx_plainkey('%1')")
                             .arg(QString::fromUtf8(c.value))),
                  QStringList(QString("%1|%2").arg(c.trimmed).arg(c.plainKey)))
            << c.value;
}
