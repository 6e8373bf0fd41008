// "mixora --import PATH...": the import of files and folders into the library of the
// program folder without a window, for a terminal or a script.
#pragma once

#include <QStringList>

// True when the command line asks for the import.
bool IsImportCommand(int argc, char** argv);

// Runs the import and gives the exit status: 0 when it ran, 1 when the library could not
// be opened (or another instance holds the program folder).
int RunImportCommand(int argc, char** argv);
