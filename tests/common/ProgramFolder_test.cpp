#include "ProgramFolder.h"
#include "TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

TEST(ProgramFolder, HomeVariableWinsOverTheExecutableFolder) {
    TestFolder exe;
    TestFolder home; // the last one made sets MIXORA_HOME
    EXPECT_EQ(ProgramFolderFor(exe.path()), QDir::cleanPath(home.path()));
    qputenv("MIXORA_HOME", (home.path() + "/").toLocal8Bit());
    EXPECT_EQ(ProgramFolderFor(exe.path()), QDir::cleanPath(home.path()));
}

TEST(ProgramFolder, WritableExecutableFolderElseUserDataFolder) {
    TestFolder scratch;
    qunsetenv("MIXORA_HOME");
    const QByteArray oldXdg = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", scratch.file("data").toLocal8Bit());

    EXPECT_EQ(ProgramFolderFor(scratch.path()), QDir::cleanPath(scratch.path()));

    // A folder we cannot write to (a system folder, or one that does not exist)
    // sends the files to the user's data folder, which is created.
    const QString fallback = ProgramFolderFor(scratch.file("missing"));
    EXPECT_EQ(fallback, QDir::cleanPath(scratch.file("data/mixora")));
    EXPECT_TRUE(QDir(fallback).exists());

    qputenv("XDG_DATA_HOME", oldXdg);
    qputenv("MIXORA_HOME", scratch.path().toLocal8Bit()); // the fixture restores it
}

TEST(ProgramFolder, FilesAreFoundWithoutRegardToCase) {
    TestFolder folder;
    folder.write("MIXORA.INI", "[x]\n");
    EXPECT_EQ(FindFileNoCase(folder.path(), "mixora.ini"), folder.file("MIXORA.INI"));
    EXPECT_EQ(ProgramSettingsFile("mixora"), folder.file("MIXORA.INI"));

    // An exact match is preferred when both spellings exist.
    folder.write("mixora.ini", "[y]\n");
    EXPECT_EQ(FindFileNoCase(folder.path(), "mixora.ini"), folder.file("mixora.ini"));

    // A name that is not there comes back as given, ready to be created.
    EXPECT_EQ(FindFileNoCase(folder.path(), "eng.ini"), folder.file("eng.ini"));
}

TEST(ProgramFolder, ShippedFilesComeFromTheProgramFolderFirstThenBesideTheProgram) {
    TestFolder home;
    const QString name = QStringLiteral("shipped-%1.ini").arg(QCoreApplication::applicationPid());
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    ASSERT_TRUE(ProgramDataFolders().contains(QCoreApplication::applicationDirPath()));

    // Nowhere: the program folder's path, ready to be reported as missing.
    EXPECT_EQ(FindProgramDataFile(name), home.file(name));

    QFile shipped(beside);
    ASSERT_TRUE(shipped.open(QIODevice::WriteOnly));
    shipped.close();
    EXPECT_EQ(FindProgramDataFile(name), beside);

    // The user's own copy in the program folder wins, whatever its case.
    home.write(name.toUpper(), "[x]\n");
    EXPECT_EQ(FindProgramDataFile(name), home.file(name.toUpper()));
    QFile::remove(beside);
}
