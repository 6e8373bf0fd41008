// Where a program keeps its settings, logs, database and other files, and how
// names in that folder are found regardless of case (files may have been
// copied from a system that does not tell case apart).
#pragma once

#include <QString>
#include <QStringList>

// The program folder: $MIXORA_HOME when set; else the executable's folder when
// it is writable (a portable install); else $XDG_DATA_HOME/mixora (created on
// demand). Never ends with a separator.
QString ProgramFolder();

// The same rule for a given executable folder; split out so it can be tested.
QString ProgramFolderFor(const QString& executableFolder);

// The path of `name` inside `folder`: an existing entry whose name matches
// without regard to case when there is one (an exact match wins), else
// folder + "/" + name as given.
QString FindFileNoCase(const QString& folder, const QString& name);

// A file the program ships (language files and the like), found without regard
// to case: the program folder's own copy wins, so a user's edited file is used;
// else the executable's folder (a run from the build tree), the share folder
// beside the executable's bin folder (an install moved as a whole) and the share
// folder of the configured install prefix. The program folder's path when none
// has the file.
QString FindProgramDataFile(const QString& name);

// The folders FindProgramDataFile looks in after the program folder, in order.
QStringList ProgramDataFolders();

// The settings file of the running program: its executable's base name with
// ".ini", found without regard to case in the program folder.
QString ProgramSettingsFile(const QString& programName);
