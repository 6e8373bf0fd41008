// Keeps the song file names right when the program and its collection were carried to
// another mount point (a removable stick mounted under a new name): the "drive" of a path
// is the mount point that holds it.
#pragma once

#include <QString>
#include <functional>

class IniFile;
class TAdsConnection;

// The mount point holding the program folder, as [Database] LastDriveLetter stores it
// ("/media/anna/STICK"; "/" for the root file system).
QString ProgramDrive();

// When [Database] CheckMP3DriverLetter is set (the default) and currentDrive differs from
// [Database] LastDriveLetter (ignoring case), every file name in MP3 and the AutoImportDir
// setting that lie under the last drive are moved to currentDrive. A name lies under a
// drive when it starts with it (ignoring case) and a "/" follows, so a move of
// "/media/anna/STICK" leaves "/media/anna/STICK2/..." alone. LastDriveLetter then holds
// currentDrive and the settings file is saved. The statement runs on connection (the main
// window's); its failure is logged. When the last drive is the root file system nothing is
// rewritten: every absolute name starts there, including the names on other mounts.
void RewriteDriveLetter(TAdsConnection& connection, IniFile& settings, const QString& currentDrive,
                        const std::function<void(const QString&)>& progress = {});
