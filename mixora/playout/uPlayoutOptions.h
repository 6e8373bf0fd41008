// The program's command line as a whole: the window (no option), the import, the automatic
// DJ without a window and its render to a file, the help text, and the mistakes that end in
// the usage text.
#pragma once

#include <QString>
#include <QStringList>

struct CommandLine {
    enum class Mode {
        Window, // no option of ours: the main window (other words go to Qt or are ignored)
        Help,   // --help: the usage text on standard output
        Import, // --import PATH...
        AutoDj, // --autodj, in real time or rendered (--render)
        Error   // a mistake: error says which
    };
    Mode mode = Mode::Window;
    bool multi = false;      // "multi": another instance may run
    QString renderFile;      // --render: the WAV file (absolute); empty: real time
    double minutes = 0.0;    // --minutes: the render's length
    bool dryRun = false;     // --dry-run: on a copy of the library
    QStringList importPaths; // --import
    QString error;

    bool render() const { return !renderFile.isEmpty(); }
    // The render's CUE sheet: the WAV file's name with ".cue".
    QString cueFile() const;
};

// The longest render: a 16-bit stereo WAV file at 48 kHz stays well below the 4 GB it can hold.
constexpr double kMaxRenderMinutes = 360.0;

// arguments: the command line without the program's name.
CommandLine ParseCommandLine(const QStringList& arguments);

// One line per option; program is the name the program was started by.
QString UsageText(const QString& program);
