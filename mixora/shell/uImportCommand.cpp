/*
 * Runs the library import from the command line without a window. IsImportCommand spots the
 * switch, and RunImportCommand collects the arguments after "--import" as absolute paths, takes
 * the program folder's lock, opens the database named by the settings file and feeds the paths to
 * TSongImport in batches. Progress goes to one rewritten terminal line, the summary and skipped
 * files go to standard output, and errors go to standard error with exit status 1.
 */
#include "uImportCommand.h"

#include "AdsError.h"
#include "IniFile.h"
#include "ProgramFolder.h"
#include "uDataUnit.h"
#include "uImport.h"
#include "uMainSettings.h"
#include "uSingleInstance.h"
#include "uSqlExecutor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>
#include <unistd.h>

namespace {

void Out(std::FILE* stream, const QString& text) {
    // The flush after each write makes progress and messages appear at once, even when the output
    // is piped.
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

bool IsImportCommand(int argc, char** argv) {
    // Every argument after the program name is checked, so the switch may stand anywhere on the
    // command line.
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--import")
            return true;
    return false;
}

int RunImportCommand(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList paths;
    bool after = false;
    // Arguments before "--import" are ignored, and a repeated "--import" is not taken as a path.
    // Relative paths are resolved against the current folder.
    for (const QString& a : app.arguments().mid(1)) {
        if (a == QLatin1String("--import"))
            after = true;
        else if (after)
            paths << QFileInfo(a).absoluteFilePath();
    }
    if (paths.isEmpty()) {
        Out(stderr, QStringLiteral("Usage: mixora --import PATH...\n"));
        return 1;
    }

    const QString folder = ProgramFolder();
    // The lock is held as long as guard lives, that is, for the whole import; a running instance
    // makes Acquire fail.
    TSingleInstance guard(FindFileNoCase(folder, QStringLiteral("mixora.lock")));
    if (!guard.Acquire()) {
        Out(stderr,
            QStringLiteral("Mixora is running on %1; close it and start the import again.\n")
                .arg(QDir::toNativeSeparators(folder)));
        return 1;
    }
    const QString settingsFile =
        ProgramSettingsFile(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    IniFile ini(settingsFile);
    // There is no version or window geometry here: only the creation settings, which hold the
    // database folder, are loaded, and no questions are asked.
    TMainSettings settings(settingsFile, QString(), QRect());
    settings.LoadCreationSettings(ini);
    const QString databaseFolder = settings.DatabaseFolder(folder);

    TAdsPlayListDataSet dataSet(databaseFolder);
    try {
        dataSet.OpenDatabase(ini);
        dataSet.AdsConnection.Connect();
    } catch (const EAdsDatabaseError& e) {
        Out(stderr,
            QStringLiteral("Cannot open the library in %1: %2\n")
                .arg(QDir::toNativeSeparators(databaseFolder), QString::fromLocal8Bit(e.what())));
        return 1;
    }
    TSqlExecutor executor(dataSet.AdsConnection, &dataSet);
    TSongImport import(dataSet.AdsConnection, [&executor](const QString& sql) {
        // Every statement of the import runs through the executor with both flags set to true.
        return executor.ExecuteSQL(sql, true, true);
    });
    import.WriteImmediately =
        ini.ReadBool(QStringLiteral("Database"), QStringLiteral("DirectSave"), false);

    // One line on a terminal, rewritten as the import goes: count, speed, the file.
    const bool terminal = ::isatty(STDOUT_FILENO);
    QElapsedTimer clock;
    clock.start();
    QString current;
    import.OnStatus = [&current](const QString& text) {
        // Status texts starting with "Adding record" are skipped, so the shown text keeps the last
        // other status.
        if (!text.startsWith(QLatin1String("Adding record"))) current = text;
};
const int total = import.Start(paths);
Out(stdout, QStringLiteral("Importing %1 files into %2\n")
                .arg(total)
                .arg(QDir::toNativeSeparators(databaseFolder)));
// Starting at -1000 lets the first call pass the 200 ms check.
qint64 shown = -1000;
auto progress = [&](bool last) {
    // Nothing is drawn when standard output is not a terminal; otherwise a line is drawn at most
    // once every 200 ms, and the final call always draws.
    if (!terminal || (!last && clock.elapsed() - shown < 200))
        return;
    shown = clock.elapsed();
    // Files per second from the elapsed milliseconds, with at least 1 ms so there is no division
    // by zero; for example 500 files after 2500 ms gives 200.
    const double rate = import.Position() * 1000.0 / qMax<qint64>(1, clock.elapsed());
    QString line = QStringLiteral("%1/%2  %3 files/s  %4")
                       .arg(import.Position())
                       .arg(import.Maximum())
                       .arg(rate, 0, 'f', 0)
                       .arg(current);
    // Cut or padded to exactly 120 characters, so a shorter line still fully covers the previous
    // one after the carriage return.
    line = line.left(120).leftJustified(120);
    Out(stdout, QLatin1Char('\r') + line + (last ? QStringLiteral("\n") : QString()));
};
while (import.StepBatch())
    progress(false);
progress(true);
// AfterManyChanges runs only when at least one record was added.
if (import.Added > 0)
    dataSet.AfterManyChanges();

Out(stdout, QStringLiteral("Added: %1, already known: %2, skipped: %3 (%4 s)\n")
                .arg(import.Added)
                .arg(import.Known)
                .arg(import.Skipped.size())
                .arg(clock.elapsed() / 1000.0, 0, 'f', 1));
for (const QString& skipped : import.Skipped)
    Out(stdout, QStringLiteral("  skipped %1\n").arg(skipped));
return 0;
}
