#include "uDriveLetter.h"

#include "AdsConnection.h"
#include "IniFile.h"
#include "ProgramFolder.h"
#include "SqlDialect.h"
#include "uLoggedSql.h"

#include <QStorageInfo>

namespace {

const QString DatabaseSection = QStringLiteral("Database");

// The drive as a leading part of a path, without a closing separator: the root file
// system is the empty prefix.
QString PathPrefix(const QString& drive) {
    QString prefix = drive;
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    return prefix;
}

// Length as the statement's Left() and INSERT() count it: in characters, not UTF-16 units.
qsizetype CharacterCount(const QString& text) {
    return text.toUcs4().size();
}

} // namespace

QString ProgramDrive() {
    const QStorageInfo storage(ProgramFolder());
    return storage.isValid() ? storage.rootPath() : QStringLiteral("/");
}

void RewriteDriveLetter(TAdsConnection& connection, IniFile& settings, const QString& currentDrive,
                        const std::function<void(const QString&)>& progress) {
    if (!settings.ReadBool(DatabaseSection, QStringLiteral("CheckMP3DriverLetter"), true))
        return;
    const QString lastDrive =
        settings.ReadString(DatabaseSection, QStringLiteral("LastDriveLetter"));
    if (!lastDrive.isEmpty() && lastDrive.compare(currentDrive, Qt::CaseInsensitive) != 0) {
        const QString from = PathPrefix(lastDrive);
        const QString to = PathPrefix(currentDrive);
        if (!from.isEmpty()) {
            if (progress)
                progress(QStringLiteral("Changing Database File paths"));
            // The drives are passed with their closing "/", so only a name that continues
            // with a separator after the drive matches.
            const QString fromDir = from + QLatin1Char('/');
            const QString toDir = to + QLatin1Char('/');
            const QString length = QString::number(CharacterCount(fromDir));
            const QString filename = QStringLiteral("Filename");
            // One pass of arg(), so a "%" in a drive name is never taken for a placeholder.
            ExecuteLogged(connection,
                          QStringLiteral("update mp3 set %1 = INSERT( %2, 1, %3, '%4' ) where "
                                         "Lower(left(%5,%6)) = '%7'")
                              .arg(filename, filename, length, SqlDialect::QuoteText(toDir),
                                   filename, length, SqlDialect::QuoteText(fromDir.toLower())));

            // The import folder may be the drive itself.
            const QString importDir =
                settings.ReadString(DatabaseSection, QStringLiteral("AutoImportDir"));
            const QString head = importDir.left(from.size());
            const QChar next = importDir.size() > from.size() ? importDir[from.size()] : QChar();
            if (head.compare(from, Qt::CaseInsensitive) == 0 &&
                (next.isNull() || next == QLatin1Char('/'))) {
                QString moved = to + importDir.mid(from.size(), 1024);
                if (moved.isEmpty())
                    moved = QStringLiteral("/");
                settings.WriteString(DatabaseSection, QStringLiteral("AutoImportDir"), moved);
            }
        }
    }
    if (lastDrive != currentDrive) {
        settings.WriteString(DatabaseSection, QStringLiteral("LastDriveLetter"), currentDrive);
        settings.UpdateFile();
    }
}
