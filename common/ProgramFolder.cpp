/*
 * Chooses the program folder from the environment, then the executable's folder, then the
 * data-home fallback, and finds file names without regard to case. FindProgramDataFile tries the
 * program folder first, then each folder ProgramDataFolders lists, and gives the program folder's
 * path when none holds a regular file. Only the data-home fallback is created on disk.
 */
#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString withoutTrailingSeparator(QString path) {
    // Stops at one character, so a lone "/" stays the root instead of becoming empty.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}
} // namespace

QString ProgramFolderFor(const QString& executableFolder) {
    const QString home = qEnvironmentVariable("MIXORA_HOME");
    if (!home.isEmpty())
        return withoutTrailingSeparator(QDir::cleanPath(home));
    const QFileInfo exe(executableFolder);
    if (!executableFolder.isEmpty() && exe.isDir() && exe.isWritable())
        return withoutTrailingSeparator(QDir::cleanPath(exe.absoluteFilePath()));
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty())
        data = QDir::homePath() + QStringLiteral("/.local/share");
    const QString folder = QDir::cleanPath(data + QStringLiteral("/mixora"));
    QDir().mkpath(folder);
    return folder;
}

QString ProgramFolder() {
    // Without a QCoreApplication the executable folder is empty, so only $MIXORA_HOME or the
    // data-home fallback can apply.
    const QString exeFolder =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    return ProgramFolderFor(exeFolder);
}

QString FindFileNoCase(const QString& folder, const QString& name) {
    const QString exact = folder + QLatin1Char('/') + name;
    // An exact hit needs no directory listing; otherwise the first entry in entryList's order wins
    // when several differ only in case.
    if (QFileInfo::exists(exact))
        return exact;
    const QDir dir(folder);
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return folder + QLatin1Char('/') + entry;
    }
    // With no match the path is given as spelled, so a caller can create the file there.
    return exact;
}

QString ProgramSettingsFile(const QString& programName) {
    return FindFileNoCase(ProgramFolder(), programName + QStringLiteral(".ini"));
}

QStringList ProgramDataFolders() {
    QStringList folders;
    if (QCoreApplication::instance()) {
        const QString exe = QCoreApplication::applicationDirPath();
        folders << exe << QDir::cleanPath(exe + QStringLiteral("/../share/mixora"));
    }
    const QString installed = QStringLiteral(MIXORA_DATA_DIR);
    // The prefix folder is skipped when empty or already listed, so the same folder is not
    // searched twice.
    if (!installed.isEmpty() && !folders.contains(installed))
        folders << installed;
    return folders;
}

QString FindProgramDataFile(const QString& name) {
    const QString own = FindFileNoCase(ProgramFolder(), name);
    if (QFileInfo(own).isFile())
        return own;
    for (const QString& folder : ProgramDataFolders()) {
        const QString path = FindFileNoCase(folder, name);
        if (QFileInfo(path).isFile())
            return path;
    }
    return own;
}
