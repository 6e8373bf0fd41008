// Peak files: the 400 (minimum, maximum) pairs that draw a song's waveform,
// computed a chunk at a time from the deck's scan reader, kept in a small file
// per song, and the arithmetic between times, peaks and pixel columns.
#pragma once

#include "ScanReader.h"

#include <QString>
#include <QVector>
#include <cmath>
#include <cstdint>
#include <memory>

struct TPeakItem {
    int16_t Min = 0;
    int16_t Max = 0;
    bool operator==(const TPeakItem& o) const { return Min == o.Min && Max == o.Max; }
};

// What reading a peak file gave.
enum class PeakRead {
    Loaded,  // the peaks are in the list
    Missing, // no such file, or it cannot be opened
    Deleted, // a version other than 1 or 2, or a damaged file: removed
};

// The peaks of one song and their file format: 4-byte records of two 16-bit
// little-endian values; (441, version), (block size div 32767, block size mod
// 32767), (the loudness tool's gain, 0) in version 2 only, then one record
// (minimum, maximum) per peak.
class TPeakFile {
public:
    static constexpr int kPeakCount = 400;
    static constexpr int kDefaultBlockSize = 64;
    static constexpr int16_t kMagic = 441;
    static constexpr int16_t kVersion = 2;

    virtual ~TPeakFile() = default;

    void Clear();

    const QVector<TPeakItem>& Peaks() const { return FPeaks; }
    int Count() const { return int(FPeaks.size()); }
    int BlockSize() const { return FBlockSize; }
    QString FileName() const { return FFileName; } // the song
    void SetFileName(const QString& song) { FFileName = song; }
    bool IsBusy() const { return FBusy; }
    bool IsComplete() const { return FComplete; }

    // Only files with exactly 400 peaks and a block size above 0 are taken: a
    // shorter, longer or garbled file would put markers and clicks at the
    // wrong times (or divide by zero), so it is deleted and recomputed.
    PeakRead LoadFromFile(const QString& path);
    // Writes a version 2 file through a temporary file and a rename, creating
    // the folder; `gain` goes into record 2. False (and logged) on failure.
    bool SaveToFile(const QString& path, int16_t gain) const;

    // The version (1, 2, other) and the stored gain (version 2; else 0) of a
    // peak file; false when it cannot be read.
    static bool ReadHeader(const QString& path, int* version, int16_t* gain);

    // For tests and the reader thread: the list as given.
    void SetPeaks(const QVector<TPeakItem>& peaks, int blockSize);

protected:
    QVector<TPeakItem> FPeaks;
    int FBlockSize = kDefaultBlockSize;
    QString FFileName;
    bool FBusy = false;
    bool FComplete = false;
};

// Computes the peaks from a scan reader, one 150000-byte chunk per Step. Only
// the left channel of the first quarter of every chunk is looked at (every
// second 16-bit value below n / 8), which is what the block size of
// (length / 16) / 400 assumes: each looked-at value stands for 16 bytes.
class TBASSPeakFile : public TPeakFile {
public:
    static constexpr int kChunkSize = 150000;
    // The reader always delivers 16-bit stereo, whatever the song holds.
    static constexpr int kBytesPerFrame = 4;

    // Rewinds the reader and starts a computation; `scan` may be shared with
    // the deck's searches (every step puts the position it needs).
    void Start(std::shared_ptr<ScanReader> scan, const QString& songFile);
    // One chunk. True while there is more to do; false once finished (busy
    // off, complete when the end of the song was reached).
    bool Step();
    void Stop(); // busy off, the reader let go

    int64_t LengthInBytes() const { return FLength; }
    int SampleRate() const { return FRate; }

private:
    std::shared_ptr<ScanReader> FScan;
    int64_t FLength = 0;
    int64_t FPosition = 0;
    int FRate = 0;
    std::vector<int16_t> FBuffer;
    int16_t FMin = 0;
    int16_t FMax = 0;
    int FCounter = 0;
    int FIndex = 0;
};

// Times, peaks and columns of a waveform `width` pixels wide. A peak holds
// block size + 1 looked-at values, each standing for 16 bytes of the reader's
// data, i.e. 16 / bytes-per-frame frames: a mono song is read as stereo, so
// its times come out right, and a song too short for a block (block size 0)
// still maps one value per peak.
struct PeakScale {
    int rate = 0;
    int blockSize = TPeakFile::kDefaultBlockSize;
    int count = 0;
    int bytesPerFrame = TBASSPeakFile::kBytesPerFrame;

    static PeakScale of(const TPeakFile& peaks, int rate);

    double framesPerPeak() const;
    // The peak a time falls in; -1 without peaks or rate.
    int msToPeak(int64_t ms) const;
    // The time a peak begins, in ms; 0 without a rate.
    int64_t peakToMs(int peak) const;
    // A marker's column (round(p * width / (count - 1)) + 1); -1 when there
    // are fewer than two peaks or no width.
    int markerX(int64_t ms, int width) const;
    // The peak under a column at `horZoom` percent (1000000 = the whole song)
    // from `displayStart`, and its time; -1 when nothing can be found (or
    // the rate is below 1000 Hz).
    int peakAtX(int x, int width, int horZoom, int displayStart) const;
    int64_t msAtX(int x, int width, int horZoom, int displayStart) const;
};

// Round half up, as every figure of the waveform is rounded.
inline int64_t RoundHalfUp(double v) {
    return int64_t(std::floor(v + 0.5));
}

// "Peaks" below the program folder, and a song's peak file in it.
QString PeakFolder();
QString PeakFileNameFor(const QString& mp3Guid);

// The loudness tool's stored gain of a song as a number; 0 when the tool or
// the song is missing or the value is not a positive number.
int16_t SongPeakGain(const QString& songFile);

// Whether an existing peak file still fits its song: with a known gain only a
// version 2 file holding that gain does; with none every file does.
bool PeakFileStillValid(const QString& peakPath, int16_t songGain);
