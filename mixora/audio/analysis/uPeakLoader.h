// Getting a loaded song's peaks: an existing, still valid peak file is read on
// a lower-priority thread; otherwise the peaks are computed from the scan
// reader a chunk per timer tick and, when asked, saved once complete. Every
// load gets a peak object of its own, so a reader thread of an earlier load
// never writes into what the waveform of the next song shows.
#pragma once

#include "uPeak.h"

#include <QThread>
#include <QTimer>
#include <memory>
#include <vector>

// Checks a peak file against its song (the loudness tool runs here, off the
// GUI thread) and reads it into a new peak object. Always ends, whatever the
// file holds.
class TBASSLoadPeaksThread : public QThread {
    Q_OBJECT
public:
    TBASSLoadPeaksThread(const QString& songFile, const QString& peakPath,
                         QObject* parent = nullptr);

    // After the thread ended: true when the peaks were read; false when they
    // must be computed (no file, no longer valid, damaged: such a file is gone).
    bool Loaded() const { return FLoaded; }
    std::shared_ptr<TPeakFile> Peaks() const { return FPeaks; }

protected:
    void run() override;

private:
    const QString FSongFile;
    const QString FPeakPath;
    std::shared_ptr<TPeakFile> FPeaks;
    bool FLoaded = false;
};

class PeakLoader : public QObject {
    Q_OBJECT
public:
    static constexpr int kStepMs = 10;

    explicit PeakLoader(QObject* parent = nullptr);
    ~PeakLoader() override;

    // Starts on a newly loaded song. `peakPath` empty: compute and keep
    // nothing. `savePeaks`: write the peak file once computed ("StaticPeaks").
    void start(const QString& songFile, const QString& peakPath, std::shared_ptr<ScanReader> scan,
               bool savePeaks);
    // The song went: nothing more arrives for it (peaksDone(false) when its
    // peaks were still coming).
    void stop();

    // The 10 ms step is held while a transition or a search uses the reader.
    void hold(bool held);
    // Off: the loader's own timer never runs, and its owner calls step() on a timer of its
    // own (a deck steps on the audio clock, and only while its waveform or auto gain wants
    // the peaks).
    void setOwnTimer(bool on);
    bool isHeld() const { return m_held; }
    // One computing step (the timer calls it); false once nothing is left.
    bool step();

    // Set while the peak file is being read; a deck refuses a load meanwhile.
    bool isBusy() const { return m_busy; }
    bool isComputing() const { return m_peaks && m_peaks->IsBusy(); }
    std::shared_ptr<const TPeakFile> peaks() const { return m_peaks ? m_peaks : m_file; }
    QString peakPath() const { return m_peakPath; }
    // Readers and savers not yet reported back.
    int pendingThreads() const { return int(m_threads.size()); }

signals:
    // The peaks changed (a file read, a chunk computed): redraw.
    void peaksChanged();
    // Nothing more comes for this song: `ok` when the peaks are whole. Sent
    // exactly once per start, whatever happens to the file or the song.
    void peaksDone(bool ok);
    // A computed peak file was written (or failed to be).
    void peaksSaved(bool ok);

private:
    void onReadDone(TBASSLoadPeaksThread* thread, uint64_t generation);
    void compute();
    void finish(bool ok);
    void save();
    void reap(QThread* thread);

    uint64_t m_generation = 0;
    QString m_songFile;
    QString m_peakPath;
    std::shared_ptr<ScanReader> m_scan;
    bool m_savePeaks = false;
    bool m_busy = false;
    bool m_held = false;
    bool m_ownTimer = true;
    std::shared_ptr<TBASSPeakFile> m_peaks; // computing or computed
    std::shared_ptr<TPeakFile> m_file;      // read from the file
    QTimer m_timer;
    std::vector<QThread*> m_threads; // readers and savers still running
};
