// Runs an outside console tool without a shell and collects what it prints,
// while the program's own events keep running (the loudness tool takes seconds
// per song).
#pragma once

#include <QString>
#include <QStringList>

// How long a tool may run before it is taken for hung and ended.
inline constexpr int kToolTimeoutMs = 5 * 60 * 1000;

enum class ToolRun {
    Finished,   // the tool ended by itself
    NotStarted, // it could not be started; the line list is unchanged
    TimedOut,   // it was still running at the time limit and was killed
    Crashed,    // it ended on a signal
};

// Starts `program` with `arguments` exactly as given: no shell, so no character
// in an argument has a meaning of its own. Standard input is empty (a tool that
// asks a question reads end of input) and standard error is discarded. Standard
// output is read while the tool runs, so a long output never stalls it, and is
// appended to `lines`, one entry a line (Unix and Windows line ends alike).
// While waiting, the calling thread's events run every 100 ms, so timers and
// clicks are served meanwhile: callers must tolerate that re-entry.
ToolRun RunAndCapture(const QString& program, const QStringList& arguments, QStringList& lines,
                      int timeoutMs = kToolTimeoutMs);
