#include "GainTool.h"

#include "ProgramFolder.h"
#include "uLog.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace {
const QString kToolName = QStringLiteral("mp3gain");

// Fields of the tool's analysis line that are kept.
constexpr qsizetype kMaxGainFields = 13;

bool isExistingFile(const QString& path) {
    return QFileInfo(path).isFile();
}

// The song as the tool gets it: absolute, so it starts with "/" and can never
// be read as one of the tool's options.
QString toolArgument(const QString& fileName) {
    return QFileInfo(fileName).absoluteFilePath();
}
} // namespace

QString GainToolPath() {
    const QString onPath = QStandardPaths::findExecutable(kToolName);
    if (!onPath.isEmpty())
        return onPath;
    return FindFileNoCase(ProgramFolder(), kToolName);
}

bool ApplyGain(const QString& fileName, bool noClip, int targetVolume, int timeoutMs) {
    if (QFileInfo(fileName).suffix().compare(QLatin1String("mp3"), Qt::CaseInsensitive) != 0)
        return false;
    const QString tool = GainToolPath();
    if (!isExistingFile(tool)) {
        LogError(QStringLiteral("Gain. Kan MP3Gain niet vinden : ") + tool);
        return false;
    }
    if (!isExistingFile(fileName)) {
        LogError(QStringLiteral("Gain. Kan File niet vinden : ") + fileName);
        return false;
    }

    const QString song = toolArgument(fileName);
    QStringList arguments{QStringLiteral("-o"), QStringLiteral("-r")};
    if (noClip)
        arguments << QStringLiteral("-k");
    arguments << QStringLiteral("-d") << QString::number(targetVolume - 89) << song;

    QStringList lines;
    const ToolRun run = RunAndCapture(tool, arguments, lines, timeoutMs);
    if (run == ToolRun::TimedOut) {
        LogError(QStringLiteral("Gain. MP3Gain stopped at the time limit : ") + fileName);
        return false;
    }
    if (run != ToolRun::Finished)
        return false;

    const QString output = lines.join(QLatin1Char(','));
    // The tool repeats the file name in its report; a name such as "Applying
    // Pressure.mp3" must not decide the outcome, so it is left out of the test.
    QString report = output;
    report.remove(song);
    report = report.toUpper();
    const bool applied = !output.isEmpty() && !report.contains(QLatin1String("OF 0 TO")) &&
                         report.contains(QLatin1String("APPLYING"));
    if (applied)
        LogAction(output);
    return applied;
}

bool ReadGainInfo(const QString& fileName, int field, QString& value, int timeoutMs) {
    value = QStringLiteral("0");
    const QString tool = GainToolPath();
    if (!isExistingFile(tool) || !isExistingFile(fileName))
        return false;

    QStringList lines;
    const QStringList arguments{QStringLiteral("-s"), QStringLiteral("c"), QStringLiteral("-o"),
                                toolArgument(fileName)};
    if (RunAndCapture(tool, arguments, lines, timeoutMs) != ToolRun::Finished || lines.size() < 2)
        return false;

    QStringList fields = lines[1].split(QLatin1Char('\t'), Qt::SkipEmptyParts);
    if (fields.size() > kMaxGainFields)
        fields.resize(kMaxGainFields);
    value = field >= 0 && field < fields.size() ? fields[field] : QString();
    return true;
}

QString SongGainValue(const QString& fileName) {
    QString value;
    ReadGainInfo(fileName, 4, value);
    return value;
}
