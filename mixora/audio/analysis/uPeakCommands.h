// The library's peak file commands: "Make Waves" walks the selected songs and
// has each one without a peak file loaded onto a deck until its peaks are
// done; "Cleanup wave directory" moves every peak file that belongs to none of
// the selected songs to the trash.
#pragma once

#include "uPeakLoader.h"

#include <QObject>
#include <QSet>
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

// "Cleanup wave directory" in its three stages: the folder's files are listed
// when the command starts, the peak file of each selected song is struck off
// the list as the walk reaches it, and what is left goes to the trash.
class TPeakCleanup {
public:
    explicit TPeakCleanup(const QString& folder);

    // Files listed, struck off or not.
    qsizetype Listed() const { return FFiles.size(); }
    // The peak file of a selected song (its path; compared by name, without
    // regard to case) stays. True when it was listed.
    bool Keep(const QString& peakFile);
    // Moves every listed file not kept to the trash; `status` gets "Deleting
    // old peakfile (n/count)" before each and "Cleanup complete" at the end.
    // Returns the number moved; a file that cannot be moved is logged and left.
    int Trash(const std::function<void(const QString&)>& status = {}) const;

private:
    QStringList FFiles;
    QSet<QString> FListed; // the files' names, lower case
    QSet<QString> FKept;
};

// The three stages at once, `keep` holding the peak files of the selected songs.
int CleanupPeakFolder(const QString& folder, const QStringList& keep,
                      const std::function<void(const QString&)>& status = {});

struct TWaveSong {
    QString FileName;
    QString PeakFile;
};

// Puts a song on a deck as a double-click would and returns the deck's peak
// loader, or null when the song could not be loaded or the deck computes no
// peaks (its waveform hidden).
using TWaveLoad = std::function<PeakLoader*(const TWaveSong& song)>;

// "Make Waves" for one song: nothing for a song with a peak file (or without
// a name for one); otherwise the song goes onto a deck through `load`. The
// deck's peak loader when its peaks are still to come, so that the caller
// waits for its peaksDone; null when there is nothing to wait for.
PeakLoader* StartWaves(const TWaveSong& song, const TWaveLoad& load);

// "Make Waves": one song after the other, skipping those that have a peak
// file. `load` puts a song on a deck as a double-click would and returns the
// deck's peak loader, or null when the song could not be loaded or the deck
// computes no peaks (its waveform hidden). The run goes on when that loader
// reports its peaks done, whether whole or not, so it always ends.
class TMakeWaves : public QObject {
    Q_OBJECT
public:
    using TLoad = TWaveLoad;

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
