// The library's peak file commands: "Make Waves" walks the selected songs and
// has each one without a peak file loaded onto a deck until its peaks are
// done; "Cleanup wave directory" moves every peak file that belongs to none of
// the selected songs to the trash.
#pragma once

#include "uPeakLoader.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <vector>

// The command texts.
namespace PeakTexts {
inline const QString MakeWavesQuestion = QStringLiteral("Make waves?");
inline const QString CleanupQuestion = QStringLiteral("Cleanup wave directory?");
inline const QString Deleting = QStringLiteral("Deleting old peakfile (%1/%2)");
inline const QString CleanupDone = QStringLiteral("Cleanup complete");
} // namespace PeakTexts

// Moves every file of `folder` not named in `keep` (peak file paths of the
// selected songs, compared without regard to case) to the trash; `status`
// gets "Deleting old peakfile (n/count)" before each and "Cleanup complete"
// at the end. Returns the number moved; a file that cannot be moved is
// logged and left.
int CleanupPeakFolder(const QString& folder, const QStringList& keep,
                      const std::function<void(const QString&)>& status = {});

struct TWaveSong {
    QString FileName;
    QString PeakFile;
};

// "Make Waves": one song after the other, skipping those that have a peak
// file. `load` puts a song on a deck as a double-click would and returns the
// deck's peak loader, or null when the song could not be loaded or the deck
// computes no peaks (its waveform hidden). The run goes on when that loader
// reports its peaks done, whether whole or not, so it always ends.
class TMakeWaves : public QObject {
    Q_OBJECT
public:
    using TLoad = std::function<PeakLoader*(const TWaveSong& song)>;

    TMakeWaves(std::vector<TWaveSong> songs, TLoad load, QObject* parent = nullptr);

    void Start();
    void Cancel(); // Escape: no further song is loaded
    bool IsRunning() const { return FRunning; }
    int Made() const { return FMade; }

signals:
    void OnProgress(int position, int count);
    void OnFinished(int made);

private:
    void Next();

    std::vector<TWaveSong> FSongs;
    TLoad FLoad;
    size_t FPosition = 0;
    int FMade = 0;
    bool FRunning = false;
    QMetaObject::Connection FWaiting;
};
