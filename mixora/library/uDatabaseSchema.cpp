/*
 * Holds the fixed SQL text of the song schema and hands it out as constants and freshly built
 * string lists. It covers the PlayList index in a unique and a plain form, the MP3 upgrade's ALTER
 * statements and its closing UPDATEs, the repairs run at each start, and the MP3 index
 * definitions. Nothing here runs a statement. The UPDATE lists name ImportDate and Checked, which
 * only the ALTER list adds, so they can succeed only once those ALTERs have been applied.
 */
#include "uDatabaseSchema.h"

#include <QDate>

// Both forms build an index named idxPLID, so only one of them can exist at a time; the plain form
// serves when duplicate (PlayListID, MP3GUID) pairs rule out the unique one.
const char* const CreatePlayListIndex =
    "Create UNIQUE Index idxPLID on PlayList (PlayListID, MP3GUID)";

const char* const CreatePlayListIndexPlain =
    "Create Index idxPLID on PlayList (PlayListID, MP3GUID)";

// Each change is its own list item, and some items add or drop several columns in one ALTER. The
// last two items restate the sizes of Filename (Char(325)) and Bitrate (Char(11)); Bitrate also
// appears earlier in an ADD with the same type.
QStringList UpgradeAlterStatements() {
    return {
        QStringLiteral("Alter Table MP3 ADD COLUMN Memo Char(100)"),
        QStringLiteral("Alter Table MP3 ADD COLUMN SubGenre Char(20) ADD COLUMN StartType "
                       "Char(1) ADD COLUMN EndType Char(1)"),
        QStringLiteral("Alter Table MP3 DROP COLUMN Fade1Auto DROP COLUMN Fade2Auto"),
        QStringLiteral(
            "Alter Table MP3 ADD COLUMN Fade1Manual Logical ADD COLUMN Fade2Manual Logical"),
        QStringLiteral("Alter Table MP3 ADD COLUMN Bitrate Char(11)"),
        QStringLiteral("Alter Table MP3 ADD COLUMN Encoder Char(10)"),
        QStringLiteral("Alter Table MP3 ADD COLUMN Popularity Integer"),
        QStringLiteral("Alter Table MP3 ADD COLUMN ExternalID Char(10)"),
        QStringLiteral("Alter Table MP3 ADD COLUMN Duration Integer"),
        QStringLiteral("Alter Table MP3 ADD COLUMN LoopStart Integer"),
        QStringLiteral("Alter Table MP3 ADD COLUMN LoopEnd Integer"),
        QStringLiteral("Alter Table MP3 ADD COLUMN Loopname Char(20)"),
        QStringLiteral("Alter Table MP3 ADD COLUMN ImportDate Date"),
        QStringLiteral("Alter Table MP3 ADD COLUMN Checked Logical"),
        QStringLiteral("Alter Table MP3 ADD COLUMN BreakStart Integer"),
        QStringLiteral("Alter Table MP3 ADD COLUMN BreakFade Integer"),
        QStringLiteral("Alter Table MP3 ADD COLUMN BreakEnd Integer"),
        QStringLiteral("Alter Table MP3 ADD COLUMN IntroStart Integer"),
        QStringLiteral("Alter Table MP3 ADD COLUMN IntroEnd Integer"),
        QStringLiteral("Alter Table MP3 ALTER COLUMN Filename Filename Char(325)"),
        QStringLiteral("Alter Table MP3 ALTER COLUMN Bitrate Bitrate Char(11)"),
    };
}

// QDate formatted as yyyy/MM/dd puts '2000/01/01' into the statement. Both updates touch only rows
// that are still NULL, so running them a second time changes nothing.
QStringList UpgradeUpdateStatements() {
    // Songs from before the import date was kept count as imported on 1 January 2000.
    return {
        QStringLiteral("UPDATE MP3 SET ImportDate = '%1' where ImportDate is null")
            .arg(QDate(2000, 1, 1).toString(QStringLiteral("yyyy/MM/dd"))),
        QStringLiteral("UPDATE MP3 SET Checked = False where Checked is null"),
    };
}

// Each UPDATE turns NULL, and for Available also False, into a fixed value: 0 for Popularity,
// False for Deleted and Checked, and -1 for the break and intro positions. The -1 is the same "not
// set" value that TRecordStruct::Clear gives those fields.
QStringList IntegrityStatements() {
    return {
        QStringLiteral("Update MP3 Set Popularity = 0 where ( Popularity IS NULL)"),
        // Every start begins with all songs available; a song is marked unavailable again
        // only when its file is looked for and missed.
        QStringLiteral(
            "Update MP3 Set Available = True where ( Available = False or Available IS NULL)"),
        QStringLiteral("Update MP3 Set Deleted = False where ( Deleted IS NULL)"),
        QStringLiteral("Update MP3 Set Fade1Manual = False where ( Fade1Manual = False or "
                       "Fade1Manual IS NULL)"),
        QStringLiteral("Update MP3 Set BreakStart = -1 where ( BreakStart IS NULL)"),
        QStringLiteral("Update MP3 Set BreakFade = -1 where ( BreakFade IS NULL)"),
        QStringLiteral("Update MP3 Set BreakEnd = -1 where ( BreakEnd IS NULL)"),
        QStringLiteral("Update MP3 Set IntroStart = -1 where ( IntroStart IS NULL)"),
        QStringLiteral("Update MP3 Set IntroEnd = -1 where ( IntroEnd IS NULL)"),
        QStringLiteral("Update MP3 Set Checked = False where ( Checked IS NULL)"),
    };
}

// Key parts are separated by ';', and text columns are wrapped in Lower so lookups and ordering
// ignore case; Track, Year, BPM, Bitrate and the flags are used as stored. Only idxFilename is
// unique, so two file names that differ only in case clash when it is built.
const std::array<TIndexDefinition, 13> MP3Indexes = {{
    {"idxFilename", "lower(Filename)", true},
    {"idxAlbum", "Lower(Album);Track;Lower(Artist);Lower(Title)", false},
    {"idxArtist", "Lower(Artist);Lower(Title)", false},
    {"idxTitle", "Lower(Title);Lower(Artist)", false},
    {"idxGenre", "Lower(Genre);Lower(Artist);Lower(Title)", false},
    {"idxSubGenre", "Lower(SubGenre);LOWER(Artist);Lower(Title)", false},
    {"idxYear", "Year;Lower(Artist);Lower(Title)", false},
    {"idxBPM", "BPM;Lower(Artist);Lower(Title)", false},
    {"idxBitRate", "Bitrate;Lower(Artist);Lower(Title)", false},
    {"idxLaatst", "LastPLayed", false},
    {"idxMP3GUID", "MP3GUID", false},
    {"idxAvailable", "Available", false},
    {"idxDeleted", "Deleted", false},
}};
