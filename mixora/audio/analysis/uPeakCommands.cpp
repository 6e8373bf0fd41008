#include "uPeakCommands.h"

#include "uLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimer>

int CleanupPeakFolder(const QString& folder, const QStringList& keep,
                      const std::function<void(const QString&)>& status) {
    QSet<QString> kept;
    for (const QString& path : keep)
        kept.insert(QFileInfo(path).fileName().toLower());
    QStringList files;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        if (!kept.contains(info.fileName().toLower()))
            files << info.absoluteFilePath();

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

void TMakeWaves::Cancel() {
    FPosition = FSongs.size();
}

void TMakeWaves::Next() {
    disconnect(FWaiting);
    while (FPosition < FSongs.size()) {
        const TWaveSong& song = FSongs[FPosition++];
        emit OnProgress(int(FPosition), int(FSongs.size()));
        if (song.PeakFile.isEmpty() || QFileInfo::exists(song.PeakFile))
            continue;
        PeakLoader* loader = FLoad ? FLoad(song) : nullptr;
        if (!loader)
            continue;
        // A loader already done (nothing to compute) has nothing more to say.
        if (!loader->isBusy() && !loader->isComputing())
            continue;
        FWaiting = connect(loader, &PeakLoader::peaksDone, this, [this](bool ok) {
            disconnect(FWaiting);
            if (ok)
                ++FMade;
            QTimer::singleShot(0, this, &TMakeWaves::Next);
        });
        return;
    }
    FRunning = false;
    emit OnFinished(FMade);
}
