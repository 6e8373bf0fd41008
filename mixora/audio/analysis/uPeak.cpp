/*
 * Reads, writes and builds a song's peak files and converts between times, peaks and pixel
 * columns. TPeakFile accepts a file only when its header and size match the format, deletes it
 * otherwise, and saves it through QSaveFile. TBASSPeakFile fills the same list from a shared scan
 * reader: Start, then Step until it returns false. PeakScale derives frames per peak from the
 * block size and uses it for every conversion, rounding half up. The free functions find peak
 * files and judge, from the loudness tool's gain, whether a stored file still fits its song.
 */
#include "uPeak.h"

#include "GainTool.h"
#include "ProgramFolder.h"
#include "uLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>

namespace {

constexpr int kRecordBytes = 4;
// The block size is stored as two int16 halves in this base: 100000 is written as (3, 1699), since
// 3 * 32767 + 1699 = 100000.
constexpr int kBlockBase = 32767;
// A horizontal zoom this large or larger means the whole song fits the width.
constexpr int kWholeSongZoom = 1000000;

struct Record {
    int16_t a = 0;
    int16_t b = 0;
};

Record recordAt(const QByteArray& bytes, qsizetype index) {
    // Decodes record `index` as two little-endian int16 values starting at byte index * 4.
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + index * kRecordBytes;
    return {qFromLittleEndian<int16_t>(p), qFromLittleEndian<int16_t>(p + 2)};
}

void appendRecord(QByteArray& bytes, int16_t a, int16_t b) {
    uchar p[kRecordBytes];
    qToLittleEndian<int16_t>(a, p);
    qToLittleEndian<int16_t>(b, p + 2);
    bytes.append(reinterpret_cast<const char*>(p), kRecordBytes);
}

// The records of a file as read whole (peak files are 1.6 KB); empty when it
// cannot be opened.
bool readAll(const QString& path, QByteArray* bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.readAll();
    return true;
}

} // namespace

// ---------------------------------------------------------------- TPeakFile

void TPeakFile::Clear() {
    FPeaks.clear();
    // The song's file name is kept.
    FBlockSize = kDefaultBlockSize;
    FComplete = false;
}

void TPeakFile::SetPeaks(const QVector<TPeakItem>& peaks, int blockSize) {
    FPeaks = peaks;
    FBlockSize = blockSize;
}

PeakRead TPeakFile::LoadFromFile(const QString& path) {
    Clear();
    QByteArray bytes;
    if (!readAll(path, &bytes))
        return PeakRead::Missing;

    const qsizetype records = bytes.size() / kRecordBytes;
    const Record head = records > 0 ? recordAt(bytes, 0) : Record{};
    const int version = head.a == kMagic ? head.b : -1;
    // Version 2 has a third header record for the gain, so its peaks start at record 3; version
    // 1's start at record 2.
    const int headerRecords = version == 2 ? 3 : 2;
    const Record block = records > 1 ? recordAt(bytes, 1) : Record{};
    const int64_t blockSize = int64_t(block.a) * kBlockBase + block.b;
    // The size must be exact: a version 2 file has 403 records (1612 bytes) and a version 1 file
    // has 402.
    const bool whole = bytes.size() % kRecordBytes == 0 && records - headerRecords == kPeakCount;
    if ((version != 1 && version != 2) || !whole || block.a < 0 || block.b < 0 ||
        block.b >= kBlockBase || blockSize <= 0) {
        // Removing the file makes it get recomputed. A failed removal is logged, but the result is
        // still Deleted.
        if (!QFile::remove(path))
            LogError(QStringLiteral("TPeakFile.LoadFromFile geeft error. ") + path);
        return PeakRead::Deleted;
    }

    FBlockSize = int(blockSize);
    FPeaks.resize(kPeakCount);
    for (int i = 0; i < kPeakCount; ++i) {
        // Skips the header, including version 2's gain record, which LoadFromFile never reads.
        const Record r = recordAt(bytes, headerRecords + i);
        FPeaks[i] = {r.a, r.b};
    }
    return PeakRead::Loaded;
}

bool TPeakFile::SaveToFile(const QString& path, int16_t gain) const {
    // The quotient becomes the first int16 half, so it must not exceed 32767.
    if (FBlockSize / kBlockBase > kBlockBase) {
        LogError(QStringLiteral("TPeakFile.SaveToFile geeft error. ") + path);
        return false;
    }
    QByteArray bytes;
    bytes.reserve((3 + FPeaks.size()) * kRecordBytes);
    appendRecord(bytes, kMagic, kVersion);
    appendRecord(bytes, int16_t(FBlockSize / kBlockBase), int16_t(FBlockSize % kBlockBase));
    appendRecord(bytes, gain, 0);
    for (const TPeakItem& p : FPeaks)
        appendRecord(bytes, p.Min, p.Max);

    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and commit renames it, so a failed write leaves any
    // earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        LogError(QStringLiteral("TPeakFile.SaveToFile geeft error. %1 : %2")
                     .arg(path, file.errorString()));
        return false;
    }
    return true;
}

bool TPeakFile::ReadHeader(const QString& path, int* version, int16_t* gain) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // In a version 1 file the third record is already a peak, so the gain is taken only for
    // version 2 when all three records are there.
    const QByteArray bytes = file.read(3 * kRecordBytes);
    if (bytes.size() < kRecordBytes)
        return false;
    const Record head = recordAt(bytes, 0);
    *version = head.a == kMagic ? head.b : -1;
    *gain = *version == 2 && bytes.size() >= 3 * kRecordBytes ? recordAt(bytes, 2).a : 0;
    return true;
}

// ---------------------------------------------------------------- TBASSPeakFile

void TBASSPeakFile::Start(std::shared_ptr<ScanReader> scan, const QString& songFile) {
    Clear();
    FFileName = songFile;
    FScan = std::move(scan);
    FMin = FMax = 0;
    FLength = 0;
    FRate = 0;
    if (FScan) {
        if (FScan->position() != 0)
            FScan->seekFrame(0);
        // In bytes of 16-bit stereo. Three minutes at 44100 Hz is 7938000 frames, i.e. 31752000
        // bytes, which gives a block size of 31752000 / 16 / 400 = 4961.
        FLength = FScan->lengthFrames() * kBytesPerFrame;
        FRate = FScan->sampleRate();
    }
    FBlockSize = int((FLength / 16) / kPeakCount);
    // The list always holds 400 entries, so an unfinished scan still draws with zero pairs at the
    // end.
    FPeaks.fill(TPeakItem{}, kPeakCount);
    FIndex = 0;
    FCounter = 0;
    FPosition = 0;
    FBuffer.assign(kChunkSize / 2 + 1, 0);
    FBusy = true;
}

bool TBASSPeakFile::Step() {
    if (FBusy && FScan && FPosition < FLength) {
        // The reader is shared with the deck's searches, which may have moved it since the last
        // step.
        if (FScan->position() * kBytesPerFrame != FPosition)
            FScan->seekFrame(FPosition / kBytesPerFrame);
        int64_t n = FScan->read(FBuffer.data(), kChunkSize / kBytesPerFrame) * kBytesPerFrame;
        if (n > 0) {
            FPosition += n;
            // Bytes past the song's length are dropped from this chunk's count.
            if (FPosition > FLength)
                n -= FPosition - FLength;
            const int64_t limit = n / 8;
            // j steps by 2 over the first n / 8 int16 values: left-channel samples from the first
            // quarter of the chunk, n / 16 values in all.
            for (int64_t j = 0; j < limit; j += 2) {
                const int16_t v = FBuffer[size_t(j)];
                FMax = std::max(FMax, v);
                FMin = std::min(FMin, v);
                // The counter runs from 0 to the block size, so a peak takes block size + 1
                // values. Min and max restart at 0, so every pair spans 0.
                if (FCounter == FBlockSize && FIndex < kPeakCount) {
                    FPeaks[FIndex++] = {FMin, FMax};
                    FMin = FMax = 0;
                    FCounter = -1;
                }
                ++FCounter;
            }
            return true;
        }
        // A reader that gives nothing before the end would be asked for ever.
    }
    // Complete only when the whole length was read; a missing reader or a read that gives nothing
    // leaves it false.
    FComplete = FLength > 0 && FPosition >= FLength;
    Stop();
    return false;
}

void TBASSPeakFile::Stop() {
    FBusy = false;
    FScan.reset();
}

// ---------------------------------------------------------------- PeakScale

PeakScale PeakScale::of(const TPeakFile& peaks, int rate) {
    PeakScale s;
    s.rate = rate;
    s.blockSize = peaks.BlockSize();
    s.count = peaks.Count();
    return s;
}

double PeakScale::framesPerPeak() const {
    // A block size of 4961 gives 4962 * 16 / 4 = 19848 frames per peak; a negative block size
    // counts as 0.
    return double(std::max(blockSize, 0) + 1) * 16.0 / double(bytesPerFrame);
}

int PeakScale::msToPeak(int64_t ms) const {
    if (count <= 0 || rate <= 0)
        return -1;
    // 60000 ms at 44100 Hz is 2646000 frames, / 19848 = 133.3, so peak 133.
    return int(RoundHalfUp(double(ms) * rate / 1000.0 / framesPerPeak()));
}

int64_t PeakScale::peakToMs(int peak) const {
    if (rate < 1000)
        return 0;
    // Peak 133 begins at 133 * 19848 / 44.1 = 59859 ms.
    return RoundHalfUp(double(peak) * framesPerPeak() / (rate / 1000.0));
}

int PeakScale::markerX(int64_t ms, int width) const {
    const int p = msToPeak(ms);
    if (count < 2 || width <= 0 || p < 0)
        return -1;
    // With 400 peaks over 800 pixels, peak 133 gives 133 / (399 / 800) = 266.7, which rounds to
    // 267, plus 1 = column 268.
    return int(RoundHalfUp(double(p) / (double(count - 1) / width))) + 1;
}

int PeakScale::peakAtX(int x, int width, int horZoom, int displayStart) const {
    if (count < 1 || width <= 0)
        return -1;
    x = std::clamp(x, 0, width);
    // At whole-song zoom the columns spread over all peaks. Otherwise each column advances horZoom
    // / 100 peaks from displayStart: zoom 50 at x 100 gives displayStart + 50. The result is
    // clamped to a real peak.
    const int64_t p = horZoom >= kWholeSongZoom
                          ? RoundHalfUp(double(count - 1) / width * x)
                          : RoundHalfUp(double(x) * horZoom / 100.0) + displayStart;
    return int(std::clamp<int64_t>(p, 0, count - 1));
}

int64_t PeakScale::msAtX(int x, int width, int horZoom, int displayStart) const {
    if (rate < 1000)
        return -1;
    const int p = peakAtX(x, width, horZoom, displayStart);
    return p < 0 ? -1 : peakToMs(p);
}

// ---------------------------------------------------------------- files

QString PeakFolder() {
    return FindFileNoCase(ProgramFolder(), QStringLiteral("Peaks"));
}

QString PeakFileNameFor(const QString& mp3Guid) {
    return FindFileNoCase(PeakFolder(), mp3Guid + QStringLiteral(".PEAK"));
}

int16_t SongPeakGain(const QString& songFile) {
    bool ok = false;
    const double value = SongGainValue(songFile).trimmed().toDouble(&ok);
    // The value must be positive and fit int16; the fraction is dropped, so "12.7" gives 12.
    return ok && value > 0 && value <= 32767 ? int16_t(value) : 0;
}

bool PeakFileStillValid(const QString& peakPath, int16_t songGain) {
    // Without a known gain every file is kept. With one, version 1 files and files holding another
    // gain no longer fit.
    if (songGain <= 0)
        return true;
    int version = 0;
    int16_t stored = 0;
    return TPeakFile::ReadHeader(peakPath, &version, &stored) && version == 2 && stored == songGain;
}
