// The two log files every part of a program writes to: the action log
// ("MP3Actions.Log", lines as given) and the error log ("MP3Error.Log", each
// line stamped with the local date and time). Both live in the program folder,
// are created when missing, appended to and never trimmed.
#pragma once

#include <QString>

void LogAction(const QString& text);
void LogError(const QString& text);

// One message stays one line: control characters (line breaks, tabs, escape
// sequences that outside text such as file names or network commands may
// carry) become spaces. Used by both logs.
QString OneLine(const QString& text);

// The log files' paths in the current program folder.
QString ActionLogPath();
QString ErrorLogPath();
