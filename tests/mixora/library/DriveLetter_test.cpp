// The rewrite of file names when the program's mount point changed between two starts.
#include "LibraryFixture.h"
#include "ProgramFolder.h"
#include "uDatabaseSchema.h"
#include "uDriveLetter.h"

namespace {

class DriveLetterTest : public LibraryTest {
protected:
    // Only the MP3 table is made here, without the playlist table or any index, so each test
    // starts with an empty song table and nothing else in the database.
    void SetUp() override { Exec(CreateMP3Table); }

    void AddFiles(const QStringList& names) {
        for (const QString& name : names) {
            // One statement per name with a bound parameter, so quotes, percent signs and accents
            // in a name reach the table as they are.
            TAdsQuery insert(&Db());
            insert.SetSQL("Insert into MP3 (Filename) values (:name)");
            insert.ParamByName("name").SetAsString(name);
            insert.ExecSQL();
        }
    }
    // Ordering by rowid returns the names in the order AddFiles inserted them, so the expectations
    // compare them position by position.
    QStringList Files() { return Select("Select Filename from MP3 order by rowid"); }
    void Rewrite(const QString& current) {
        // The progress texts of the rewrite are gathered in the fixture's progress list, which the
        // tests check afterwards.
        RewriteDriveLetter(Db(), settings, current,
                           [this](const QString& text) { progress.append(text); });
    }
};

} // namespace

// The old mount point is matched without regard to case and only when a slash follows it, so
// STICK2 and STICKY stay while /MEDIA/Anna/stick/b.mp3 moves.
TEST_F(DriveLetterTest, AMoveToAnotherMountPointRewritesTheNamesUnderTheOldOne) {
    AddFiles({"/media/anna/STICK/Music/a.mp3", "/MEDIA/Anna/stick/b.mp3",
              "/media/anna/STICK2/c.mp3", "/home/anna/d.mp3", "/media/anna/STICK/it's.mp3",
              QString::fromUtf8("/media/anna/STICK/Été/ß.mp3"), "/media/anna/STICKY"});
    // "/media/anna/STICK" has 17 characters, so names are compared on their first 18, the mount
    // point plus its slash.
    settings.WriteString("Database", "LastDriveLetter", "/media/anna/STICK");
    settings.WriteString("Database", "AutoImportDir", "/media/anna/stick/Import");

    Rewrite("/media/anna/NEW");

    EXPECT_EQ(
        Files(),
        QStringList({"/media/anna/NEW/Music/a.mp3", "/media/anna/NEW/b.mp3",
                     "/media/anna/STICK2/c.mp3", "/home/anna/d.mp3", "/media/anna/NEW/it's.mp3",
                     QString::fromUtf8("/media/anna/NEW/Été/ß.mp3"), "/media/anna/STICKY"}));
    const IniFile saved = SavedSettings();
    EXPECT_EQ(saved.ReadString("Database", "AutoImportDir"), "/media/anna/NEW/Import");
    EXPECT_EQ(saved.ReadString("Database", "LastDriveLetter"), "/media/anna/NEW");
    // The whole rewrite reports a single progress line, however many names change.
    EXPECT_EQ(progress, QStringList{"Changing Database File paths"});
    EXPECT_TRUE(ErrorLog().isEmpty()) << ErrorLog().toStdString();
}

// The quote, "%1" and "%7" are kept as text and not substituted, and the case-blind match also
// pairs Ü with ü.
TEST_F(DriveLetterTest, DriveNamesWithQuotesPercentsAndAccentsAreData) {
    const QString last = QString::fromUtf8("/media/O'Brien %1 Ü");
    const QString current = QString::fromUtf8("/run/média/x'y %7");
    AddFiles(
        {last + "/a.mp3", QString::fromUtf8("/media/o'brien %1 ü/b.mp3"), "/media/Other/c.mp3"});
    settings.WriteString("Database", "LastDriveLetter", last);
    settings.WriteString("Database", "AutoImportDir", last);

    Rewrite(current);

    EXPECT_EQ(Files(), QStringList({current + "/a.mp3", current + "/b.mp3", "/media/Other/c.mp3"}));
    EXPECT_EQ(SavedSettings().ReadString("Database", "AutoImportDir"), current);
    EXPECT_TRUE(ErrorLog().isEmpty()) << ErrorLog().toStdString();
}

// In each of these cases no file name or import folder changes and no progress is reported; only
// LastDriveLetter may be written.
TEST_F(DriveLetterTest, OnlyTheDriveIsRecordedWhenThereIsNothingToMove) {
    const struct {
        const char* name;
        const char* check; // CheckMP3DriverLetter; nullptr: not in the file
        const char* last;  // nullptr: not in the file
        const char* current;
        // The LastDriveLetter the settings file holds after the call.
        const char* recorded;
    } cases[] = {
        {"first start", nullptr, nullptr, "/media/anna/STICK", "/media/anna/STICK"},
        {"same drive in another case", nullptr, "/media/anna/stick", "/media/anna/STICK",
         "/media/anna/STICK"},
        {"from the root file system", nullptr, "/", "/media/anna/STICK", "/media/anna/STICK"},
        {"check switched off", "0", "/media/anna/STICK", "/media/anna/NEW", "/media/anna/STICK"},
    };
    // Each case starts again from the same two songs and an emptied Database section.
    for (const auto& c : cases) {
        Exec("Delete from MP3");
        AddFiles({"/media/anna/STICK/a.mp3", "/home/anna/b.mp3"});
        settings.EraseSection("Database");
        if (c.check)
            settings.WriteString("Database", "CheckMP3DriverLetter", c.check);
        if (c.last)
            settings.WriteString("Database", "LastDriveLetter", c.last);
        settings.WriteString("Database", "AutoImportDir", "/media/anna/STICK/in");
        // Writes the reset settings to disk, so SavedSettings reads this case's starting state and
        // not the one the previous case left.
        settings.UpdateFile();
        progress.clear();

        Rewrite(c.current);

        EXPECT_EQ(Files(), QStringList({"/media/anna/STICK/a.mp3", "/home/anna/b.mp3"})) << c.name;
        const IniFile saved = SavedSettings();
        EXPECT_EQ(saved.ReadString("Database", "LastDriveLetter"), c.recorded) << c.name;
        EXPECT_EQ(saved.ReadString("Database", "AutoImportDir"), "/media/anna/STICK/in") << c.name;
        EXPECT_TRUE(progress.isEmpty()) << c.name;
    }
}

// Moving onto "/" replaces "/media/anna/STICK/" with a single "/", so the names get no doubled
// slash.
TEST_F(DriveLetterTest, AMoveOntoTheRootFileSystemDropsTheOldMountPoint) {
    AddFiles({"/media/anna/STICK/Music/a.mp3", "/media/anna/OTHER/b.mp3"});
    settings.WriteString("Database", "LastDriveLetter", "/media/anna/STICK");
    settings.WriteString("Database", "AutoImportDir", "/media/anna/STICK");

    Rewrite("/");

    // An import folder equal to the old mount point itself becomes "/".
    EXPECT_EQ(Files(), QStringList({"/Music/a.mp3", "/media/anna/OTHER/b.mp3"}));
    EXPECT_EQ(SavedSettings().ReadString("Database", "AutoImportDir"), "/");
    EXPECT_EQ(SavedSettings().ReadString("Database", "LastDriveLetter"), "/");
}

// Without the MP3 table the update statement fails.
TEST_F(DriveLetterTest, AFailingRewriteIsLoggedAndTheNewDriveStillRecorded) {
    Exec("Drop Table MP3");
    settings.WriteString("Database", "LastDriveLetter", "/media/anna/STICK");

    Rewrite("/media/anna/NEW");

    // The logged statement carries the old mount point lower-cased and the new one as literals.
    EXPECT_TRUE(ErrorLog().contains(
        "Error executing query. Query : update mp3 set Filename = INSERT( Filename, 1, 18, "
        "'/media/anna/NEW/' ) where Lower(left(Filename,18)) = '/media/anna/stick/' Error : "
        "no such table: mp3"))
        << ErrorLog().toStdString();
    // The new mount point is recorded even though the file names were not rewritten.
    EXPECT_EQ(SavedSettings().ReadString("Database", "LastDriveLetter"), "/media/anna/NEW");
    // The failure goes only to the error log; no dialog is shown.
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST(ProgramDrive, IsTheMountPointThatHoldsTheProgramFolder) {
    TestFolder folder;
    const QString drive = ProgramDrive();
    // The drive is either the root or a folder whose path, followed by a slash, starts the program
    // folder's path.
    EXPECT_TRUE(drive == "/" || ProgramFolder().startsWith(drive + "/")) << drive.toStdString();
}
