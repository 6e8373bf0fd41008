// The data-access object of the song database: its connection on the database folder and
// the open-and-check sequence the main window runs once at start (create or upgrade the
// tables, pack them, remove duplicate rows, rebuild the indexes, repair empty values).
#pragma once

#include "AdsConnection.h"

#include <QString>
#include <functional>

class IniFile;

class TAdsPlayListDataSet {
public:
    using TProgress = std::function<void(const QString&)>;

    // The connection is set up on databaseFolder but not opened; progress receives the texts
    // the splash screen shows.
    explicit TAdsPlayListDataSet(const QString& databaseFolder, TProgress progress = {});
    TAdsPlayListDataSet(const TAdsPlayListDataSet&) = delete;
    TAdsPlayListDataSet& operator=(const TAdsPlayListDataSet&) = delete;

    QString DatabaseFolder() const { return FDatabaseFolder; }

    // Opens, creates or upgrades, and checks the database. Failures of creating a table and
    // of the repair statements are shown or logged and the sequence goes on; a failure of
    // packing, of the duplicate clean-ups or of the index build (for instance while another
    // program has the database open) is thrown as EAdsDatabaseError for the start-up to
    // report. settings is the main program's settings file ([Database] DatabaseVersion),
    // written back at once when the upgrade ran.
    void OpenDatabase(IniFile& settings);

    TAdsConnection AdsConnection{QStringLiteral("AdsConnection")};

private:
    void Progress(const QString& text) const;
    bool TableFileExists(const QString& table);
    void DeleteIndexFiles();
    void RunUpgradeList();
    void PackTables();
    void CreateDatabase(bool createMP3, bool createPlayList);
    void CheckMP3Table();
    void CheckPlayListTable();
    void BuildMP3Indexes();
    void BuildPlayListIndex();
    void CheckIntegrity();

    QString FDatabaseFolder;
    TProgress FProgress;
};
