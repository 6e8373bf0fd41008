// Every SQL construct the system's statements use, run through a connection on a
// real database file with the song tables as the system creates them.
#include "AdsFixture.h"
#include "AdsTable.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace {

struct FeatureCase {
    const char* sql;
    std::vector<std::string> rows; // field names, then the rows; empty for a write
    qint64 changed = -1;           // rows a write changes
};

const char* const SongRows[] = {
    "Insert Into MP3 (MP3GUID, Filename, Available, Deleted) VALUES ('{A1}','E:\\Music\\ABBA - "
    "Waterloo.mp3', True, False)",
    "Update MP3 set Album = 'Waterloo', Track = '1', Artist = 'ABBA', Title = 'Waterloo', Genre "
    "= 'Pop', Year = '1974', BPM = '147', LastPLayed = '2024/03/01 20:15:00.000', ImportDate = "
    "'2000/01/01', Popularity = 3 where MP3GUID = '{A1}'",
    "Insert Into MP3 (MP3GUID, Filename, Available, Deleted) VALUES ('{A2}','E:\\Music\\Édith "
    "Piaf - Non.mp3', True, False)",
    "Update MP3 set Album = 'Best of', Track = '2', Artist = 'Édith Piaf', Title = 'Non, je ne "
    "regrette rien', Genre = 'Chanson', Year = '1960', LastPLayed = '2023/12/31 23:59:59.999', "
    "ImportDate = '2000/01/01', Popularity = 0 where MP3GUID = '{A2}'",
    "Insert Into MP3 (MP3GUID, Filename, Available, Deleted) VALUES ('{A3}','e:\\music\\abba - "
    "sos.mp3', False, False)",
    "Update MP3 set Album = 'ABBA', Track = '3', Artist = 'Abba', Title = 'SOS', Genre = 'Pop', "
    "Year = '1975', ImportDate = '2000/01/01' where MP3GUID = '{A3}'",
    "Insert Into MP3 (MP3GUID, Filename, Available, Deleted) VALUES ('{A4}','F:\\Other\\Robert - "
    "Rupert.mp3', True, True)",
    "Update MP3 set Artist = 'Robert', Title = 'It''s Left(', Genre = 'Rock', Year = '1980', "
    "ImportDate = '2024/01/15', Popularity = 1 where MP3GUID = '{A4}'",
    "Insert Into MP3 (MP3GUID, Filename, Available, Deleted) VALUES ('{A5}','E:\\Music\\Rupert - "
    "Song.mp3', True, False)",
    "Update MP3 set Artist = 'Rupert', Title = 'Song', Genre = 'Rock', Year = '1981', ImportDate "
    "= '2024/02/01', Popularity = 2 where MP3GUID = '{A5}'",
    "INSERT INTO PlayList (PlayListID, MP3GUID) VALUES ('10', '{A1}')",
    "INSERT INTO PlayList (PlayListID, MP3GUID) VALUES ('10', '{A2}')",
    "INSERT INTO PlayList (PlayListID, MP3GUID) VALUES ('11', '{A1}')",
    "INSERT INTO PlayList (PlayListID, MP3GUID) VALUES ('10', '{A5}')",
};

} // namespace

TEST(AdsFeatures, EveryConstructOfTheSystemsStatementsGivesTheExpectedRows) {
    TestFolder folder;
    TAdsConnection conn("AdsConnection");
    conn.SetConnectPath(folder.path());
    conn.Execute(CreateMP3Table);
    conn.Execute(CreatePlayListTable);
    conn.Execute("Create UNIQUE Index idxPLID on PlayList (PlayListID, MP3GUID)");
    for (const char* sql : SongRows)
        ASSERT_EQ(conn.Execute(QString::fromUtf8(sql)), 1) << sql;
    // The song indexes as the start-up builds them, so the searches below run over
    // indexes made with this connection's Lower().
    TAdsTable mp3(&conn);
    mp3.SetTableName("MP3");
    mp3.OpenExclusive();
    mp3.AddIndex("idxFilename", "lower(Filename)", true, 2048);
    mp3.AddIndex("idxAlbum", "Lower(Album);Track;Lower(Artist);Lower(Title)", false, 2048);
    mp3.AddIndex("idxArtist", "Lower(Artist);Lower(Title)", false, 2048);
    mp3.AddIndex("idxLaatst", "LastPLayed", false, 2048);
    mp3.Close();

    const FeatureCase cases[] = {
        // SELECT TOP, with ORDER BY, DISTINCT and in a sub-select.
        {"Select top 2 Artist from MP3 order by Lower(Artist), Title", {"Artist", "Abba", "ABBA"}},
        {"Select Distinct top 2 Genre from MP3 order by Genre", {"Genre", "Chanson", "Pop"}},
        {"Select Title from MP3 where MP3GUID in (Select top 1 MP3GUID from PlayList where "
         "PlayListID = '10' order by AutoID desc)",
         {"Title", "Song"}},
        // Lower and Upper fold every letter, also in a WHERE served by an index.
        {"Select Lower(Artist) as L, Upper(Artist) as U from MP3 where MP3GUID = '{A2}'",
         {"L|U", "édith piaf|ÉDITH PIAF"}},
        {"Select Title from MP3 where Lower(Artist) = 'édith piaf'",
         {"Title", "Non, je ne regrette rien"}},
        // Texts on either side of the length folded without an allocation (255 and 256 bytes),
        // a long one, and NULL.
        {"Select Lower(replace(hex(zeroblob(127)), '00', 'AB') || 'Q') = "
         "replace(hex(zeroblob(127)), '00', 'ab') || 'q' as a, "
         "Lower(replace(hex(zeroblob(128)), '00', 'AB')) = replace(hex(zeroblob(128)), '00', 'ab') "
         "as b, Upper(replace(hex(zeroblob(150)), '00', 'éb')) = replace(hex(zeroblob(150)), '00', "
         "'ÉB') as c, Lower(NULL) is NULL as d",
         {"a|b|c|d", "1|1|1|1"}},
        // Soundex.
        {"Select Artist from MP3 where SOUNDEX(Artist) = Soundex('Rupert') order by Artist",
         {"Artist", "Robert", "Rupert"}},
        {"Select Soundex('Robert') as a, Soundex('Ashcraft') as b, soundex('Tymczak') as c, "
         "SOUNDEX('Pfister') as d, Soundex('Émile') as e, Soundex('') as f",
         {"a|b|c|d|e|f", "R163|A261|T522|P236|E540|"}},
        // INSERT() and Left(): 1-based, lengths in characters.
        {"Select INSERT('abcdef', 3, 2, 'XY') as a, INSERT('abc', 4, 0, 'd') as b, "
         "INSERT('abc', 9, 1, 'z') as c, INSERT('Édith', 1, 1, 'E') as d, Left('Édith', 2) as e, "
         "Left('ab', 0) as f, Left('ab', 5) as g",
         {"a|b|c|d|e|f|g", "abXYef|abcd|abc|Edith|Éd||ab"}},
        // True and False against stored Logical values; COUNT(*) with an alias.
        {"Select Count(*) as Aantal from MP3 where Available = True and Deleted = False",
         {"Aantal", "3"}},
        {"Select Artist, Available from MP3 where Available = False",
         {"Artist|Available", "Abba|False"}},
        {"Select Count(*) as Totaal from MP3 a Where (True = True) and (Deleted = FALSE)",
         {"Totaal", "4"}},
        // Dates and time stamps as text; BETWEEN; IS NULL.
        {"Select Title from MP3 where LastPLayed < '2024/01/01' order by Title",
         {"Title", "Non, je ne regrette rien"}},
        {"Select Title from MP3 where LastPLayed between '2024/03/01' and '2024/03/01 "
         "23:59:59.999'",
         {"Title", "Waterloo"}},
        {"Select Title from MP3 where ImportDate between '2024/01/01' and '2024/01/31'",
         {"Title", "It's Left("}},
        {"Select Artist from MP3 where LastPLayed IS NULL order by Artist",
         {"Artist", "Abba", "Robert", "Rupert"}},
        {"Select Artist from MP3 where Popularity IS NULL", {"Artist", "Abba"}},
        // LIKE with %; text columns sort without regard to case.
        {"Select Title from MP3 where lower(Filename) like 'e:\\music\\%' order by Title",
         {"Title", "Non, je ne regrette rien", "Song", "SOS", "Waterloo"}},
        // GROUP BY with HAVING.
        {"Select Genre, Count(*) as Aantal from MP3 group by Genre having count(*) > 1 order by "
         "Genre",
         {"Genre|Aantal", "Pop|2", "Rock|2"}},
        {"SELECT Album, COUNT(*) as Tracks FROM MP3 where Album <> '' and deleted = false and "
         "available = true GROUP BY Album HAVING COUNT(*) > 0 ORDER BY Lower(Album)",
         {"Album|Tracks", "Best of|1", "Waterloo|1"}},
        // Two tables in FROM, joined in WHERE.
        {"Select a.Title, b.AutoID from MP3 a, PlayList b where a.MP3GUID = b.MP3GUID and "
         "b.PlayListID = '10' order by b.AutoID",
         {"Title|AutoID", "Waterloo|1", "Non, je ne regrette rien|2", "Song|4"}},
        {"Select Count(*) as Aantal From MP3 a, PlayList b Where a.MP3GUID = b.MP3GUID and "
         "Available = True and (Deleted = FALSE) And (b.PlayListID = '11')",
         {"Aantal", "1"}},
        // IN and NOT IN with value lists and sub-selects.
        {"Select Artist from MP3 where Genre not in ('Pop', 'Rock')", {"Artist", "Édith Piaf"}},
        {"Select Title from MP3 where MP3GUID in (select MP3GUID from PlayList where PlayListID "
         "= '11')",
         {"Title", "Waterloo"}},
        {"Select Title from MP3 where MP3GUID not in (select MP3GUID from PlayList) order by "
         "Title",
         {"Title", "It's Left(", "SOS"}},
        {"Select Title from MP3 where Title = 'It''s Left('", {"Title", "It's Left("}},
        // The start-up integrity statements.
        {"Update MP3 Set Popularity = 0 where ( Popularity IS NULL)", {}, 1},
        {"Update MP3 Set Available = True where ( Available = False or Available IS NULL)", {}, 1},
        {"Update MP3 Set Fade1Manual = False where ( Fade1Manual = False or Fade1Manual IS NULL)",
         {},
         5},
        {"Select Count(*) as n from MP3 where Available = True and Popularity = 0 and Fade1Manual "
         "= False",
         {"n", "2"}},
        // The drive-letter rewrite: only names on e: (any case) change.
        {"update mp3 set Filename = INSERT( Filename, 1, 2, 'F:' ) where Lower(left(Filename,2)) "
         "= 'e:'",
         {},
         4},
        {"Select Filename from MP3 order by Filename",
         {"Filename", "F:\\music\\abba - sos.mp3", "F:\\Music\\ABBA - Waterloo.mp3",
          "F:\\Music\\Rupert - Song.mp3", "F:\\Music\\Édith Piaf - Non.mp3",
          "F:\\Other\\Robert - Rupert.mp3"}},
        // AutoInc numbers rise and are not given twice after a delete.
        {"INSERT INTO PlayList (PlayListID, MP3GUID) VALUES ('12', '{A3}')", {}, 1},
        {"Delete FROM PlayList where PlayListID = '12'", {}, 1},
        {"INSERT INTO PlayList (PlayListID, MP3GUID) VALUES ('12', '{A4}')", {}, 1},
        {"Select AutoID, MP3GUID from PlayList where PlayListID = '12'",
         {"AutoID|MP3GUID", "6|{A4}"}},
        // A time stamp written as text compares as one.
        {"UPDATE MP3 SET LastPLayed = '2024/05/06 07:08:09.010' WHERE MP3GUID = '{A5}'", {}, 1},
        {"Select Title from MP3 where LastPLayed > '2024/05/06 07:08:09.009'", {"Title", "Song"}},
    };

    TAdsQuery q(&conn);
    for (const FeatureCase& c : cases) {
        const QString sql = QString::fromUtf8(c.sql);
        try {
            if (c.rows.empty()) {
                EXPECT_EQ(conn.Execute(sql), c.changed) << c.sql;
                continue;
            }
            q.SetSQL(sql);
            q.Open();
            EXPECT_EQ(RowsAsText(q), c.rows) << c.sql;
            q.Close();
        } catch (const EAdsDatabaseError& e) {
            ADD_FAILURE() << c.sql << "\n  " << e.what();
        }
    }
}
