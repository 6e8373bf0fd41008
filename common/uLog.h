// The two log files every part of a program writes to: the action log
// ("MP3Actions.Log", lines as given) and the error log ("MP3Error.Log", each
// line stamped with the local date and time). Both live in the program folder,
// are created when missing, appended to and never trimmed.
#pragma once

#include <QString>
#include <stdexcept>

// Thrown by LogAction and LogError when the log file cannot be created, opened
// or written. Callers sit inside their own error handling; a caller at an event
// boundary (a slot, a timer, the application's error handler) catches it.
class ELogError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Each call opens the file, appends one line and closes it; calls from
// different threads are serialised so lines stay whole.
void LogAction(const QString& text);
void LogError(const QString& text);
// LogError for the callers at an event boundary or in a last resort, where a log that cannot
// be written has nobody left to tell: the failure is dropped.
void TryLogError(const QString& text) noexcept;

// The date and time as the logs write them: the system's short date and the time.
class QDateTime;
QString LogTimeStamp(const QDateTime& moment);

// One message stays one line: control characters (line breaks, tabs, escape
// sequences that outside text such as file names or network commands may
// carry) become spaces. Used by both logs.
QString OneLine(const QString& text);

// The log files' paths in the current program folder.
QString ActionLogPath();
QString ErrorLogPath();
