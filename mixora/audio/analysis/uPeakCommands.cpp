/*
 * Implements the two peak file commands. Cleanup lists a folder's files when constructed, strikes
 * off each name passed to Keep (names compared in lower case) and sends whatever is left to the
 * trash. Make Waves walks its songs one at a time: each song whose peaks must be computed holds
 * the run until its loader sends peaksDone, and the next song is then taken up from the event
 * loop.
 */
#include "uPeakCommands.h"

#include "uLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimer>

TPeakCleanup::TPeakCleanup(const QString& folder) {
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        FFiles << info.absoluteFilePath();
        FListed.insert(info.fileName().toLower());
    }
}

// The name is recorded as kept even when it was not listed; the return value only tells whether it
// was.
bool TPeakCleanup::Keep(const QString& peakFile) {
    const QString name = QFileInfo(peakFile).fileName().toLower();
    FKept.insert(name);
    return FListed.contains(name);
}

int TPeakCleanup::Trash(const std::function<void(const QString&)>& status) const {
    // Collected first so that the status text can show the total, as in "Deleting old peakfile
    // (3/7)".
    QStringList files;
    for (const QString& path : FFiles)
        if (!FKept.contains(QFileInfo(path).fileName().toLower()))
            files << path;

    int moved = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (status)
            status(PeakTexts::Deleting.arg(i + 1).arg(files.size()));
        QFile file(files[i]);
        if (file.moveToTrash())
            ++moved;
        else
            LogError(QStringLiteral("Cleanup wave directory geeft error. %1 : %2")
                         .arg(files[i], file.errorString()));
    }
    if (status)
        status(PeakTexts::CleanupDone);
    return moved;
}

int CleanupPeakFolder(const QString& folder, const QStringList& keep,
                      const std::function<void(const QString&)>& status) {
    TPeakCleanup cleanup(folder);
    for (const QString& path : keep)
        cleanup.Keep(path);
    return cleanup.Trash(status);
}

PeakLoader* StartWaves(const TWaveSong& song, const TWaveLoad& load) {
    // An empty peak path or an existing peak file means there is nothing to make for this song.
    if (song.PeakFile.isEmpty() || QFileInfo::exists(song.PeakFile))
        return nullptr;
    PeakLoader* loader = load ? load(song) : nullptr;
    // A loader already done (nothing to compute) has nothing more to say.
    if (!loader || (!loader->isBusy() && !loader->isComputing()))
        return nullptr;
    return loader;
}

TMakeWaves::TMakeWaves(std::vector<TWaveSong> songs, TLoad load, QObject* parent)
    : QObject(parent), FSongs(std::move(songs)), FLoad(std::move(load)) {}

void TMakeWaves::Start() {
    if (FRunning)
        return;
    FRunning = true;
    FPosition = 0;
    FMade = 0;
    Next();
}

// Moving the position to the end makes the next Next() leave its loop and send OnFinished; a
// loader being waited on still runs until its peaksDone.
void TMakeWaves::Cancel() {
    FPosition = FSongs.size();
}

void TMakeWaves::Next() {
    // Drops any earlier connection, so that a loader's peaksDone is counted at most once.
    disconnect(FWaiting);
    while (FPosition < FSongs.size()) {
        const TWaveSong& song = FSongs[FPosition++];
        emit OnProgress(int(FPosition), int(FSongs.size()));
        PeakLoader* loader = StartWaves(song, FLoad);
        if (!loader)
            continue;
        FWaiting = connect(loader, &PeakLoader::peaksDone, this, [this](bool ok) {
            disconnect(FWaiting);
            if (ok)
                ++FMade;
            // Deferred through the event loop, so that the next song is not loaded while the
            // loader is still sending peaksDone.
            QTimer::singleShot(0, this, &TMakeWaves::Next);
        });
        return;
    }
    // Reached once every song is either skipped or done; OnFinished carries the count of loaders
    // that reported ok.
    FRunning = false;
    emit OnFinished(FMade);
}
