/*
 * Builds inputs and inspects results for the tag tests. MakeSong copies a generated fixture of the
 * asked container (or the fixed APE file) into a test folder. AudioHash runs FFmpeg to hash only
 * the decoded audio, so a test can prove that a tag write left the sound alone. RawId3v2 walks the
 * ID3v2 header and frame headers by hand, without TagLib. The log helpers split the error and
 * action log files into lines, which tests count before and after a step.
 */
#include "TagTestSupport.h"

#include "AudioFixtures.h"
#include "uLog.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace AudioFixtures;

QStringList AllContainers() {
    return {"mp3", "mp2", "wav", "wma", "ogg", "mpc", "ape", "m4a"};
}

QString MakeSong(const QString& container, const QString& folder, const QString& name) {
    // The extension is added only when the name has no dot: "song" with "mp3" gives "song.mp3",
    // while "Artist - Title.mp3" stays as given.
    const QString target =
        folder + QLatin1Char('/') + name +
        (name.contains(QLatin1Char('.')) ? QString() : QLatin1Char('.') + container);
    QString source;
    if (container == QLatin1String("ape")) {
        source = QStringLiteral(MIXORA_APE_FIXTURE);
    } else {
        // A container that is neither "ape" nor in this table leaves source empty, so MakeSong
        // returns empty without adding a test failure.
        static const std::pair<const char*, Encoding> encodings[] = {
            {"mp3", Encoding::Mp3}, {"mp2", Encoding::Mp2}, {"wav", Encoding::Wav},
            {"wma", Encoding::Wma}, {"ogg", Encoding::Ogg}, {"mpc", Encoding::Mpc},
            {"m4a", Encoding::M4a}, {"aac", Encoding::Aac}};
        for (const auto& [ext, encoding] : encodings)
            if (container == QLatin1String(ext)) {
                QString error;
                source = cachedFixture(
                    QStringLiteral("tags-song"), encoding, [] { return programme(3.0); }, &error);
                if (source.isEmpty())
                    ADD_FAILURE() << "fixture " << container.toStdString() << ": "
                                  << error.toStdString();
            }
    }
    // QFile::copy does not overwrite an existing file, so an older copy of the same name is
    // removed first; each call starts from fresh fixture bytes.
    QFile::remove(target);
    if (source.isEmpty() || !QFile::copy(source, target))
        return {};
    // Gives the copy owner write access whatever permissions it took from its source, so tag
    // writes to it can succeed.
    QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    return target;
}

QString AudioHash(const QString& fileName) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-i", fileName, "-map",
                                            "0:a", "-f", "hash", "-hash", "sha256", "-"});
    // A failed start, a run past 120 s or a nonzero exit all give an empty hash, which never
    // equals a real one.
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        return {};
    return QString::fromLatin1(ffmpeg.readAllStandardOutput()).trimmed();
}

int RawId3v2(const QByteArray& file, QList<RawFrame>* frames) {
    if (file.size() < 10 || !file.startsWith("ID3"))
        return 0;
    const int version = uchar(file[3]);
    const auto byte = [&file](qsizetype i) { return qint64(uchar(file[i])); };
    // Syncsafe size, 7 bits per byte, not counting the 10-byte header: bytes 00 00 02 01 give
    // 2*128+1 = 257.
    const qint64 size = (byte(6) << 21) | (byte(7) << 14) | (byte(8) << 7) | byte(9);
    qint64 at = 10;
    // Stops at the end of the declared tag area, at the end of the file, or at a zero byte, which
    // starts the padding.
    while (at + 10 <= 10 + size && at + 10 <= file.size() && file[at] != 0) {
        // Version 4 frame sizes are syncsafe and version 3 sizes are plain 32-bit big-endian:
        // bytes 00 00 01 00 give 128 in v4 and 256 in v3.
        const qint64 frameSize =
            version == 4
                ? (byte(at + 4) << 21) | (byte(at + 5) << 14) | (byte(at + 6) << 7) | byte(at + 7)
                : (byte(at + 4) << 24) | (byte(at + 5) << 16) | (byte(at + 6) << 8) | byte(at + 7);
        // QByteArray::mid stops at the end of the file, so a frame claiming more bytes than remain
        // gets shorter data instead of failing.
        frames->append({file.mid(at, 4), file.mid(at + 10, frameSize)});
        at += 10 + frameSize;
    }
    return version;
}

// A log file that does not exist yet gives an empty list, so counting lines before a step works on
// a fresh folder; SkipEmptyParts drops the blank part after the final newline.
static QStringList LogLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList ErrorLogLines() {
    return LogLines(ErrorLogPath());
}

QStringList ActionLogLines() {
    return LogLines(ActionLogPath());
}
