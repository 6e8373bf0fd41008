/*
 * Gets a song's peaks either by reading its peak file on a low-priority thread or by computing
 * them step by step. A generation counter, raised by each stop(), makes a reader that finishes
 * after its song has gone be reaped and otherwise ignored. Computing advances through step(),
 * driven by the loader's own timer or by its owner. finish() sends peaksDone and, when saving was
 * asked for, starts a saver thread that works on a copy of the peaks. Reader and saver threads are
 * kept in m_threads until they are reaped, and the destructor waits for any still running.
 */
#include "uPeakLoader.h"

#include "uLog.h"

#include <QFileInfo>

TBASSLoadPeaksThread::TBASSLoadPeaksThread(const QString& songFile, const QString& peakPath,
                                           QObject* parent)
    : QThread(parent), FSongFile(songFile), FPeakPath(peakPath),
      FPeaks(std::make_shared<TPeakFile>()) {}

void TBASSLoadPeaksThread::run() {
    try {
        FPeaks->SetFileName(FSongFile);
        // A file that no longer fits the song is deleted, and FLoaded stays false, so the loader
        // computes the peaks instead.
        if (!PeakFileStillValid(FPeakPath, SongPeakGain(FSongFile))) {
            QFile::remove(FPeakPath);
            return;
        }
        FLoaded = FPeaks->LoadFromFile(FPeakPath) == PeakRead::Loaded;
    } catch (const std::exception& e) {
        TryLogError(QStringLiteral("TBASSLoadPeaksThread geeft error. %1 : %2")
                        .arg(FPeakPath, QString::fromLocal8Bit(e.what())));
        FLoaded = false;
    } catch (...) {
        TryLogError(QStringLiteral("TBASSLoadPeaksThread geeft error. ") + FPeakPath);
        FLoaded = false;
    }
}

PeakLoader::PeakLoader(QObject* parent) : QObject(parent) {
    m_timer.setInterval(kStepMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { step(); });
}

PeakLoader::~PeakLoader() {
    // Readers and savers are short; they hold nothing of ours but must not
    // outlive the object whose slots they report to.
    for (QThread* t : m_threads) {
        t->wait();
        delete t;
    }
}

void PeakLoader::start(const QString& songFile, const QString& peakPath,
                       std::shared_ptr<ScanReader> scan, bool savePeaks) {
    // Ends the previous song first: it gets its peaksDone(false) and its reader, if any, becomes
    // stale.
    stop();
    m_songFile = songFile;
    m_peakPath = peakPath;
    m_scan = std::move(scan);
    // Saving needs somewhere to write to, so an empty path turns it off.
    m_savePeaks = savePeaks && !peakPath.isEmpty();
    if (peakPath.isEmpty() || !QFileInfo::exists(peakPath)) {
        compute();
        return;
    }
    m_busy = true;
    auto* reader = new TBASSLoadPeaksThread(songFile, peakPath);
    // Captured now; when stop() has raised m_generation by the time the reader ends, onReadDone
    // discards the result.
    const uint64_t generation = m_generation;
    connect(reader, &QThread::finished, this,
            [this, reader, generation] { onReadDone(reader, generation); });
    m_threads.push_back(reader);
    reader->start(QThread::LowPriority);
}

void PeakLoader::stop() {
    // Taken before the resets below, because isComputing() looks at m_peaks.
    const bool pending = m_busy || isComputing();
    ++m_generation;
    m_timer.stop();
    if (m_peaks)
        m_peaks->Stop();
    m_peaks.reset();
    m_file.reset();
    m_scan.reset();
    m_busy = false;
    if (pending)
        emit peaksDone(false);
}

void PeakLoader::hold(bool held) {
    m_held = held;
    if (held)
        m_timer.stop();
    else if (isComputing() && m_ownTimer)
        m_timer.start();
}

void PeakLoader::setOwnTimer(bool on) {
    m_ownTimer = on;
    if (!on)
        m_timer.stop();
    else if (isComputing() && !m_held)
        m_timer.start();
}

void PeakLoader::onReadDone(TBASSLoadPeaksThread* thread, uint64_t generation) {
    reap(thread);
    if (generation != m_generation)
        return; // a reader of a song that went meanwhile
    m_busy = false;
    // The scan reader kept since start() is still held here, so compute() can use it.
    if (!thread->Loaded()) {
        compute();
        return;
    }
    m_file = thread->Peaks();
    // The peaks came from the file, so the scan reader is no longer needed.
    m_scan.reset();
    emit peaksChanged();
    emit peaksDone(true);
}

void PeakLoader::compute() {
    m_peaks = std::make_shared<TBASSPeakFile>();
    m_peaks->Start(m_scan, m_songFile);
    m_scan.reset(); // the computation keeps its own hold while it runs
    // When Start leaves nothing busy, the song ends at once with peaksDone(false).
    if (!m_peaks->IsBusy()) {
        finish(false);
        return;
    }
    emit peaksChanged();
    if (!m_held && m_ownTimer)
        m_timer.start();
}

bool PeakLoader::step() {
    if (!isComputing())
        return false;
    // Step returns true while chunks remain; after the last one the timer stops and the peaks
    // count as ok only when they are complete.
    if (m_peaks->Step()) {
        emit peaksChanged();
        return true;
    }
    m_timer.stop();
    finish(m_peaks->IsComplete());
    return false;
}

void PeakLoader::finish(bool ok) {
    emit peaksChanged();
    if (ok && m_savePeaks)
        save();
    emit peaksDone(ok);
}

void PeakLoader::save() {
    // The loudness tool's answer goes into the file; it runs on a thread of
    // its own with a copy of the peaks.
    auto copy = std::make_shared<TPeakFile>(static_cast<const TPeakFile&>(*m_peaks));
    const QString song = m_songFile;
    const QString path = m_peakPath;
    // Shared so that the saver lambda can set the result and the finished handler can read it.
    auto ok = std::make_shared<bool>(false);
    QThread* saver = QThread::create([copy, song, path, ok] {
        try {
            *ok = copy->SaveToFile(path, SongPeakGain(song));
        } catch (...) {
            TryLogError(QStringLiteral("TPeakFile.SaveToFile geeft error. ") + path);
        }
    });
    connect(saver, &QThread::finished, this, [this, saver, ok] {
        reap(saver);
        emit peaksSaved(*ok);
    });
    m_threads.push_back(saver);
    saver->start(QThread::LowPriority);
}

void PeakLoader::reap(QThread* thread) {
    // Its finished signal comes just before the thread ends.
    thread->wait();
    std::erase(m_threads, thread);
    // Deleted later, since this runs inside a slot connected to the thread's own signal.
    thread->deleteLater();
}
