/*
 * Turns the command line's words into one CommandLine in a single pass. "--import" takes every
 * later word as a path and ends the scan; "--render" and "--minutes" take a value after "=" or as
 * the next word; other double-dash words are flags. Single-dash and bare words are kept aside as
 * stray words, which only matter when the automatic DJ is chosen. Errors found during the scan
 * return at once. After the scan, help comes before the pairing rules of --render, --minutes and
 * --dry-run, and only then is the mode chosen. UsageText gives the matching help lines.
 */
#include "uPlayoutOptions.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <cmath>

namespace {

// A lone "-" is not an option, but it is still a stray word, so "--autodj -" fails with
// "unexpected argument -".
bool isOption(const QString& a) {
    return a.startsWith(QLatin1Char('-')) && a.size() > 1;
}

// Only mode and error are set; every other field keeps its default, so a caller looks at mode
// first.
CommandLine failed(const QString& error) {
    CommandLine line;
    line.mode = CommandLine::Mode::Error;
    line.error = error;
    return line;
}

} // namespace

// Example: "/out/mix.wav" gives "/out/mix.cue", and "/out/a.b.wav" gives "/out/a.b.cue", because
// completeBaseName keeps every dot but the last.
QString CommandLine::cueFile() const {
    if (renderFile.isEmpty())
        return {};
    const QFileInfo wav(renderFile);
    return wav.dir().filePath(wav.completeBaseName() + QStringLiteral(".cue"));
}

CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine line;
    bool autoDj = false;
    bool minutesGiven = false;
    bool help = false;
    bool windowOptions = false; // single-dash words are Qt's while the window starts
    QStringList stray;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (arg == QLatin1String("--import")) {
            // Only words before --import are checked: an --autodj or --render written after it
            // becomes one of the import paths.
            if (autoDj || line.render() || minutesGiven || line.dryRun)
                return failed(QStringLiteral("--import goes alone, without --autodj or --render"));
            // With -h or --help seen earlier, the scan stops and the Help mode below wins over the
            // import.
            if (help)
                break;
            // Every word after it is a song file or folder.
            line.mode = CommandLine::Mode::Import;
            for (const QString& path : arguments.mid(i + 1))
                line.importPaths << QFileInfo(path).absoluteFilePath();
            return line;
        }
        // "multi" is matched in any case and at any place before the single-dash handling, so it
        // never counts as a stray word.
        if (arg.compare(QLatin1String("multi"), Qt::CaseInsensitive) == 0) {
            line.multi = true;
            continue;
        }
        // Single-dash words other than -h are taken to be the window's Qt options. Bare words are
        // kept with them; the window mode ignores both.
        if (!arg.startsWith(QLatin1String("--"))) {
            if (arg == QLatin1String("-h"))
                help = true;
            else if (isOption(arg))
                windowOptions = true;
            stray << arg;
            continue;
        }
        // "--name value" or "--name=value".
        QString name = arg;
        QString value;
        bool inlineValue = false;
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        if (eq > 0) {
            name = arg.left(eq);
            value = arg.mid(eq + 1);
            inlineValue = true;
        }
        const bool takesValue =
            name == QLatin1String("--render") || name == QLatin1String("--minutes");
        if (takesValue && !inlineValue) {
            // The next word becomes the value only when it does not start with "--". So "--render
            // --minutes 5" leaves --render with an empty value, which the .wav check refuses,
            // while "--minutes -5" takes "-5" and the range check refuses it.
            if (i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1String("--")))
                value = arguments.at(++i);
        } else if (!takesValue && inlineValue) {
            return failed(QStringLiteral("%1 takes no value").arg(name));
        }

        if (name == QLatin1String("--help")) {
            help = true;
        } else if (name == QLatin1String("--autodj")) {
            autoDj = true;
        } else if (name == QLatin1String("--dry-run")) {
            line.dryRun = true;
        } else if (name == QLatin1String("--render")) {
            // A name that is only ".wav" has an empty base name and is refused. The path is made
            // absolute against the current folder, and a later --render replaces an earlier one.
            if (!value.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive) ||
                QFileInfo(value).completeBaseName().isEmpty())
                return failed(QStringLiteral("--render needs a file name ending in .wav"));
            line.renderFile = QFileInfo(value).absoluteFilePath();
        } else if (name == QLatin1String("--minutes")) {
            bool ok = false;
            // The C locale reads only a dot as the decimal sign: "1.5" is 90 seconds of render and
            // "1,5" is refused. NaN and infinity fail isfinite; 0 and anything past
            // kMaxRenderMinutes fail the range check.
            const double minutes = QLocale::c().toDouble(value, &ok);
            if (!ok || !std::isfinite(minutes) || minutes <= 0.0 || minutes > kMaxRenderMinutes)
                return failed(QStringLiteral("--minutes needs a number of minutes above 0 and "
                                             "up to %1, not \"%2\"")
                                  .arg(kMaxRenderMinutes)
                                  .arg(value));
            line.minutes = minutes;
            minutesGiven = true;
        } else {
            return failed(QStringLiteral("unknown option %1").arg(name));
        }
    }
    // Help wins over every check below, so "--help --minutes 5" shows the usage text rather than
    // an error.
    if (help) {
        line.mode = CommandLine::Mode::Help;
        return line;
    }
    // These checks run in this order. "--dry-run" alone reports the dry-run rule, and "--render
    // x.wav" alone asks for --minutes.
    if (minutesGiven && !line.render())
        return failed(QStringLiteral("--minutes goes with --render"));
    if (line.dryRun && !line.render())
        return failed(QStringLiteral("--dry-run goes with --render"));
    if (line.render() && !minutesGiven)
        return failed(QStringLiteral("--render needs --minutes M"));
    // A render is the automatic DJ's mix, whether or not --autodj was written too.
    if (autoDj || line.render()) {
        // Every single-dash word is also in stray, so the message names the first stray word:
        // "--autodj -x foo" reports "-x".
        if (windowOptions || !stray.isEmpty())
            return failed(QStringLiteral("unexpected argument %1").arg(stray.value(0)));
        line.mode = CommandLine::Mode::AutoDj;
    }
    return line;
}

QString UsageText(const QString& program) {
    const QString lines[] = {
        QStringLiteral("Usage: %1 [multi] [OPTION...]").arg(program),
        QStringLiteral("Without an option Mixora opens its window on the library of its program "
                       "folder."),
        QStringLiteral("  --help              show these lines and end"),
        QStringLiteral("  --import PATH...    import song files and folders into the library, "
                       "without a window"),
        QStringLiteral("  --autodj            play the automatic DJ without a window until SIGINT "
                       "or SIGTERM"),
        QStringLiteral("  --render FILE.wav   render the automatic mix to FILE.wav and its track "
                       "list to FILE.cue"),
        QStringLiteral("  --minutes M         the length of the render in minutes (up to %1)")
            .arg(kMaxRenderMinutes),
        QStringLiteral("  --dry-run           render on a copy of the library: its play history "
                       "stays as it is"),
        QStringLiteral("  multi               let another Mixora run on the same program folder"),
    };
    QString text;
    // Each line ends with a newline, the last one too.
    for (const QString& l : lines)
        text += l + QLatin1Char('\n');
    return text;
}
