// Peaks computed from real decoded songs, the peak file format, the checks a
// peak file must pass before it is used, and the mapping between times, peaks
// and columns of the waveform.
#include "AudioFixtures.h"
#include "GainTool.h"
#include "TempDir.h"
#include "WaitFor.h"
#include "uPeakCommands.h"
#include "uPeakLoader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>

using namespace AudioFixtures;

namespace {

constexpr int kRate = 44100;
// The chunk size in bytes divided by 4 bytes a frame, the same 4 used for LengthInBytes whether
// the song is mono or stereo: 150000 / 4 = 37500 frames.
constexpr int kChunkFrames = TBASSPeakFile::kChunkSize / 4;

struct Burst {
    double from, to; // seconds
};
const Burst kBursts[] = {{5, 8}, {20, 23}, {33, 36}};

// 40 s of silence with three loud 440 Hz bursts.
PcmSignal bursts(int channels) {
    // Starts as an empty signal of the right rate and channel count so that each part can be
    // appended to it.
    PcmSignal s = silence(0, kRate, channels);
    double at = 0;
    for (const Burst& b : kBursts) {
        // The silence covers the gap from the previous burst's end, so each burst starts at its
        // from time.
        s.append(silence(b.from - at, kRate, channels));
        s.append(tone(b.to - b.from, 440.0, 0.8, kRate, channels));
        at = b.to;
    }
    // Pads to 40 s: 40 * 44100 = 1764000 frames.
    return s.append(silence(40 - at, kRate, channels));
}

PcmSignal shortSong() {
    // 1000 / 44100 s is exactly 1000 frames.
    return tone(1000.0 / kRate, 440.0, 0.8, kRate, 2); // 1000 frames: 4000 bytes
}

QString wav(const QString& name, const std::function<PcmSignal()>& make) {
    QString error;
    // The fixture is built once and cached by name. On failure the path is empty and the error is
    // reported, but the test goes on.
    const QString path = cachedFixture(name, Encoding::Wav, make, &error);
    EXPECT_FALSE(path.isEmpty()) << error.toStdString();
    return path;
}

// What the peaks must be, worked out from the samples: the reader's left
// channel of the first quarter of every 150000-byte chunk, block size + 1 of
// those values per peak, minimum and maximum starting from 0.
QVector<TPeakItem> expectedPeaks(const PcmSignal& s, int* blockSize) {
    const int64_t frames = s.frames();
    *blockSize = int(frames * 4 / 16 / 400);
    std::vector<int16_t> looked;
    for (int64_t c = 0; c < frames; c += kChunkFrames) {
        const int64_t m = std::min<int64_t>(kChunkFrames, frames - c);
        // (m / 2 + 1) / 2 frames of each chunk are looked at. A full chunk gives (18750 + 1) / 2 =
        // 9375, a quarter of 37500; the 1000-frame song gives 250.
        for (int64_t k = 0; k < (m / 2 + 1) / 2; ++k)
            looked.push_back(s.at(c + k, 0));
    }
    QVector<TPeakItem> peaks(400);
    const size_t per = size_t(*blockSize) + 1;
    // Fills only as many whole peaks as the values allow, leaving the rest as default items. For
    // 40 s, 47 full chunks give 440625 values and the 1500-frame tail gives 375, 441000 in all. At
    // 1103 values a peak that is 399 whole peaks, so peak 399 stays default.
    for (size_t i = 0; i < 400 && (i + 1) * per <= looked.size(); ++i) {
        TPeakItem p;
        for (size_t k = i * per; k < (i + 1) * per; ++k) {
            p.Min = std::min(p.Min, looked[k]);
            p.Max = std::max(p.Max, looked[k]);
        }
        peaks[int(i)] = p;
    }
    return peaks;
}

// Computes a song's peaks the way the deck's timer does; the number of steps.
int computePeaks(TBASSPeakFile& peaks, const QString& song) {
    // A song that cannot be opened fails the test here but still reaches Start with a null reader.
    std::shared_ptr<ScanReader> scan = ScanReader::open(song);
    EXPECT_TRUE(scan);
    peaks.Start(scan, song);
    int steps = 0;
    // One step for each chunk, until Step reports there is nothing left.
    while (peaks.Step())
        ++steps;
    return steps;
}

// Builds a peak file image from little-endian 16-bit pairs: the header records first, then the
// given number of peak records (-value - i, value + i). With value 7, the first peak is (-7, 7)
// and the 400th is (-406, 406).
QByteArray records(std::initializer_list<std::pair<int16_t, int16_t>> head, int peaks,
                   int16_t value = 0) {
    QByteArray b;
    auto add = [&b](int16_t x, int16_t y) {
        // Low byte first for each value, giving little-endian order.
        const char r[4] = {char(x & 0xff), char((x >> 8) & 0xff), char(y & 0xff),
                           char((y >> 8) & 0xff)};
        b.append(r, 4);
    };
    for (const auto& [x, y] : head)
        add(x, y);
    for (int i = 0; i < peaks; ++i)
        add(int16_t(-value - i), int16_t(value + i));
    return b;
}

// Sets an environment variable for one scope.
struct ScopedEnv {
    // Keeps the variable's old value, which the destructor writes back.
    ScopedEnv(const char* name, const QByteArray& value) : name(name), old(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() { qputenv(name, old); }
    const char* name;
    QByteArray old;
};

} // namespace

TEST(PeakCompute, BurstsShowWhereTheyAreInStereoAndMono) {
    for (int channels : {2, 1}) {
        SCOPED_TRACE(channels);
        const PcmSignal signal = bursts(channels);
        const QString song =
            wav(QStringLiteral("peak-bursts-%1").arg(channels), [&] { return signal; });
        TBASSPeakFile peaks;
        const int steps = computePeaks(peaks, song);
        int blockSize = 0;
        const QVector<TPeakItem> expected = expectedPeaks(signal, &blockSize);

        // ceil(1764000 / 37500) = 48 steps for 40 s.
        EXPECT_EQ(steps, int((signal.frames() + kChunkFrames - 1) / kChunkFrames));
        EXPECT_TRUE(peaks.IsComplete());
        EXPECT_FALSE(peaks.IsBusy());
        // 40 s * 44100 frames * 4 bytes = 7056000 bytes, in mono as in stereo.
        EXPECT_EQ(peaks.LengthInBytes(), 40 * kRate * 4);
        EXPECT_EQ(peaks.BlockSize(), 40 * kRate * 4 / 16 / 400);
        EXPECT_EQ(peaks.BlockSize(), blockSize);
        ASSERT_EQ(peaks.Count(), 400);
        EXPECT_EQ(peaks.Peaks(), expected);

        // Loud within the bursts and silent outside, each judged away from a
        // burst's edges by more than the chunk whose first quarter is read.
        const PeakScale scale = PeakScale::of(peaks, peaks.SampleRate());
        int loud = 0, quiet = 0;
        for (int i = 0; i < peaks.Count(); ++i) {
            const double t = scale.peakToMs(i) / 1000.0;
            // A chunk of 37500 frames lasts about 0.85 s, so a 1 s margin keeps judged peaks clear
            // of any chunk that straddles a burst edge.
            const double margin = 1.0;
            const TPeakItem p = peaks.Peaks()[i];
            bool inside = false, near = false;
            for (const Burst& b : kBursts) {
                inside = inside || (t > b.from + margin && t < b.to - margin);
                near = near || (t > b.from - margin && t < b.to + margin);
            }
            if (inside) {
                ++loud;
                EXPECT_GT(p.Max, 20000) << "peak " << i;
                EXPECT_LT(p.Min, -20000) << "peak " << i;
            } else if (!near && i < 399) {
                ++quiet;
                EXPECT_EQ(p, TPeakItem{}) << "peak " << i;
            }
        }
        EXPECT_GT(loud, 20);
        EXPECT_GT(quiet, 240);
    }
}

TEST(PeakCompute, SongUnder6400BytesGivesOnePeakPerValue) {
    const PcmSignal signal = shortSong();
    const QString song = wav("peak-short", shortSong);
    TBASSPeakFile peaks;
    // 1000 frames fit in one 37500-frame chunk, so there is one step.
    EXPECT_EQ(computePeaks(peaks, song), 1);
    EXPECT_TRUE(peaks.IsComplete());
    // 4000 bytes / 16 / 400 truncates to 0, so each peak is built from a single value.
    EXPECT_EQ(peaks.BlockSize(), 0);
    int blockSize = -1;
    EXPECT_EQ(peaks.Peaks(), expectedPeaks(signal, &blockSize));
    // 1000 frames, the first quarter read: 250 values, each a peak of its own.
    EXPECT_NE(peaks.Peaks()[249], TPeakItem{});
    EXPECT_EQ(peaks.Peaks()[250], TPeakItem{});
}

TEST(PeakCompute, UnreadableSongFinishesIncomplete) {
    TBASSPeakFile peaks;
    // A null reader ends the computation at once: not busy and not complete.
    peaks.Start(nullptr, "gone.mp3");
    EXPECT_FALSE(peaks.Step());
    EXPECT_FALSE(peaks.IsBusy());
    EXPECT_FALSE(peaks.IsComplete());
}

TEST(PeakScale, ClicksAndMarkersMapToTheSongsTimes) {
    struct Case {
        const char* name;
        std::function<PcmSignal()> make;
    };
    const Case cases[] = {
        {"peak-bursts-2", [] { return bursts(2); }},
        {"peak-bursts-1", [] { return bursts(1); }},
        {"peak-short", shortSong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString song = wav(c.name, c.make);
        TBASSPeakFile peaks;
        computePeaks(peaks, song);
        const PeakScale scale = PeakScale::of(peaks, peaks.SampleRate());
        // The time the 400 peaks stand for; a column and a peak are the
        // largest steps the mapping may be off by.
        const double span = scale.peakToMs(399);
        for (int width : {400, 250, 37}) {
            const double column = span / width + span / 399;
            for (double share = 0; share <= 1.0; share += 0.05) {
                const int64_t t = int64_t(span * share);
                // markerX gives a column from 1 to width + 1, and msAtX of that column minus one
                // maps back to the time.
                const int x = scale.markerX(t, width);
                ASSERT_GE(x, 1);
                ASSERT_LE(x, width + 1);
                EXPECT_NEAR(double(scale.msAtX(x - 1, width, 1000000, 0)), double(t), column)
                    << "width " << width << " at " << t << " ms";
            }
        }
    }
    // A 40 s song, stereo or mono alike: 20 s is peak 200, drawn at column
    // 202; a click on column 201 seeks to 20009 ms (peak 200 at 1103 * 4
    // frames a peak).
    for (int channels : {2, 1}) {
        TBASSPeakFile peaks;
        computePeaks(peaks, wav(QStringLiteral("peak-bursts-%1").arg(channels),
                                [&] { return bursts(channels); }));
        const PeakScale scale = PeakScale::of(peaks, peaks.SampleRate());
        // 20 s is 882000 frames; at 4412 frames a peak that is 199.9, which gives 200.
        EXPECT_EQ(scale.msToPeak(20000), 200);
        EXPECT_EQ(scale.markerX(20000, 400), 202);
        // Peak 200 * 4412 = 882400 frames, which is 20009 ms at 44100 Hz.
        EXPECT_EQ(scale.msAtX(201, 400, 1000000, 0), 20009);
        // Zoomed in: from peak 100 on, 50 % of the width per peak.
        EXPECT_EQ(scale.peakAtX(20, 400, 50, 100), 110);
        // Beyond the edges a drag stays within the song.
        EXPECT_EQ(scale.peakAtX(-30, 400, 1000000, 0), 0);
        // Both columns beyond the edges are clamped, to peak 0 and peak 399.
        EXPECT_EQ(scale.peakAtX(900, 400, 1000000, 0), 399);
        PeakScale slow = scale;
        slow.rate = 800;
        // With the rate set to 800, no time is mapped and -1 comes back.
        EXPECT_EQ(slow.msAtX(201, 400, 1000000, 0), -1);
    }
    // Nothing to map without peaks (no division by the peak count - 1).
    TPeakFile none;
    EXPECT_EQ(PeakScale::of(none, 44100).markerX(1000, 400), -1);
    EXPECT_EQ(PeakScale::of(none, 44100).msAtX(10, 400, 1000000, 0), -1);
}

TEST(PeakFileFormat, RoundTripsByteForByte) {
    TestFolder dir;
    TBASSPeakFile peaks;
    computePeaks(peaks, wav("peak-bursts-2", [] { return bursts(2); }));
    const QString path = dir.file("Peaks/{A}.PEAK");
    ASSERT_TRUE(peaks.SaveToFile(path, 217));
    const QByteArray bytes = dir.read("Peaks/{A}.PEAK");
    // Three header records and 400 peak records at 4 bytes each: 1612 bytes.
    ASSERT_EQ(bytes.size(), (3 + 400) * 4);
    // 441, version 2; block size 1102 as 0 * 32767 + 1102; the gain.
    EXPECT_EQ(bytes.left(12).toHex(), "b9010200"
                                      "00004e04"
                                      "d9000000");

    TPeakFile back;
    ASSERT_EQ(back.LoadFromFile(path), PeakRead::Loaded);
    EXPECT_EQ(back.BlockSize(), peaks.BlockSize());
    EXPECT_EQ(back.Peaks(), peaks.Peaks());
    ASSERT_TRUE(back.SaveToFile(dir.file("again.PEAK"), 217));
    // Loading and saving again gives the identical bytes, so nothing is lost in the round trip.
    EXPECT_EQ(dir.read("again.PEAK"), bytes);
    int version = 0;
    int16_t gain = 0;
    // ReadHeader reads only the version and the gain, without loading the peaks.
    ASSERT_TRUE(TPeakFile::ReadHeader(path, &version, &gain));
    EXPECT_EQ(version, 2);
    EXPECT_EQ(gain, 217);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.file("Peaks")).entryList(QDir::Files), QStringList{"{A}.PEAK"});

    // A block size above 32766 is split over both values.
    TPeakFile big;
    big.SetPeaks(QVector<TPeakItem>(400), 70000);
    ASSERT_TRUE(big.SaveToFile(dir.file("big.PEAK"), 0));
    EXPECT_EQ(dir.read("big.PEAK").mid(4, 4).toHex(), "02007211"); // 2 * 32767 + 4466
    ASSERT_EQ(back.LoadFromFile(dir.file("big.PEAK")), PeakRead::Loaded);
    EXPECT_EQ(back.BlockSize(), 70000);
}

TEST(PeakFileFormat, VersionOneIsReadOtherFilesAreDeleted) {
    TestFolder dir;
    TPeakFile peaks;
    // A version 1 header has two records and no gain record; it is read and the file is kept.
    const QString v1 = dir.write("v1.PEAK", records({{441, 1}, {0, 500}}, 400, 7));
    ASSERT_EQ(peaks.LoadFromFile(v1), PeakRead::Loaded);
    EXPECT_EQ(peaks.BlockSize(), 500);
    ASSERT_EQ(peaks.Count(), 400);
    EXPECT_EQ(peaks.Peaks()[0], (TPeakItem{-7, 7}));
    EXPECT_EQ(peaks.Peaks()[399], (TPeakItem{-406, 406}));
    EXPECT_TRUE(QFile::exists(v1));

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // A valid version 2 file with three header records, from which each case below is damaged.
    const QByteArray good = records({{441, 2}, {0, 500}, {0, 0}}, 400);
    const Case cases[] = {
        {"version 3", records({{441, 3}, {0, 500}, {0, 0}}, 400)},
        {"version 0", records({{441, 0}, {0, 500}}, 400)},
        {"truncated in a record", good.left(good.size() - 2)},
        {"peaks missing", good.left(good.size() - 40)},
        {"peaks added", good + records({}, 1)},
        {"header only", good.left(12)},
        {"empty", QByteArray()},
        {"garbage", QByteArray("this is no peak file at all, just some text to read...")},
        {"block size 0", records({{441, 2}, {0, 0}, {0, 0}}, 400)},
        {"negative block size", records({{441, 2}, {-1, 500}, {0, 0}}, 400)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.write("bad.PEAK", c.bytes);
        // Each damaged file is deleted from disk, and the object is left with no peaks.
        EXPECT_EQ(peaks.LoadFromFile(path), PeakRead::Deleted);
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(peaks.Count(), 0);
    }
    // A file that does not exist gives Missing, which is kept apart from Deleted.
    EXPECT_EQ(peaks.LoadFromFile(dir.file("none.PEAK")), PeakRead::Missing);
}

TEST(PeakFileName, LivesInThePeakFolderOfTheProgramFolder) {
    TestFolder dir; // the program folder
    EXPECT_EQ(PeakFileNameFor("{X}"), dir.file("Peaks/{X}.PEAK"));
    // Once a lowercase folder and file exist, those are returned in place of the default name, so
    // case differences match existing files.
    QDir(dir.path()).mkpath("peaks");
    dir.write("peaks/{x}.peak", "x");
    EXPECT_EQ(PeakFileNameFor("{X}"), dir.file("peaks/{x}.peak"));
}

// ---------------------------------------------------------------- loading

namespace {

// A loader and what it reported: peaksDone's and peaksSaved's answers.
struct LoaderRun {
    LoaderRun() {
        // Each signal's answer is appended in order, so done and saved hold every load's result.
        QObject::connect(&loader, &PeakLoader::peaksDone, [this](bool ok) { done.push_back(ok); });
        QObject::connect(&loader, &PeakLoader::peaksSaved,
                         [this](bool ok) { saved.push_back(ok); });
    }
    PeakLoader loader;
    std::vector<bool> done;
    std::vector<bool> saved;

    void start(const QString& song, const QString& peakPath, bool save = true) {
        // The loader gets its own scan reader of the song for this load.
        loader.start(song, peakPath, ScanReader::open(song), save);
    }
    bool finished(int count = 1) {
        // count is cumulative, so the n-th load waits for n answers in done.
        return WaitFor([&] { return int(done.size()) >= count; });
    }
};

} // namespace

TEST(PeakLoader, ComputesSavesThenReadsTheFile) {
    TestFolder dir;
    const QString song = wav("peak-bursts-2", [] { return bursts(2); });
    const QString path = dir.file("Peaks/{S}.PEAK");
    LoaderRun run;
    run.start(song, path);
    // A computing load reports isComputing without isBusy; isBusy marks the reading of a peak file
    // on a thread.
    EXPECT_FALSE(run.loader.isBusy());
    EXPECT_TRUE(run.loader.isComputing());
    ASSERT_TRUE(run.finished());
    EXPECT_TRUE(run.done[0]);
    // The save is reported separately and can arrive after peaksDone, so it is waited for on its
    // own.
    ASSERT_TRUE(WaitFor([&] { return run.saved.size() == 1; }));
    EXPECT_TRUE(run.saved[0]);
    const auto computed = run.loader.peaks();
    ASSERT_TRUE(computed && computed->IsComplete());

    // The next load reads the file on a thread, into an object of its own.
    run.start(song, path);
    EXPECT_TRUE(run.loader.isBusy());
    ASSERT_TRUE(run.finished(2));
    EXPECT_FALSE(run.loader.isBusy());
    EXPECT_FALSE(run.loader.isComputing());
    const auto read = run.loader.peaks();
    ASSERT_TRUE(read);
    // The read peaks are a new object, so holders of the earlier peaks keep them.
    EXPECT_NE(read.get(), computed.get());
    EXPECT_EQ(read->Peaks(), computed->Peaks());
    EXPECT_EQ(read->BlockSize(), computed->BlockSize());
    EXPECT_EQ(run.saved.size(), 1u); // nothing written again
}

TEST(PeakLoader, DamagedFilesAreRecomputedAndNeverHangALoad) {
    TestFolder dir;
    const QString song = wav("peak-bursts-2", [] { return bursts(2); });
    const QByteArray good = records({{441, 2}, {0, 1102}, {0, 0}}, 400);
    // The cases are cut 3 bytes short, cut to 6 bytes, the full 1612-byte length filled with one
    // byte, and a block size of 0.
    const QByteArray cases[] = {good.left(good.size() - 3), good.left(6), QByteArray(1612, '\xa5'),
                                records({{441, 2}, {0, 0}, {0, 0}}, 400)};
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.left(12).toHex().toStdString());
        const QString path = dir.write("{D}.PEAK", bytes);
        LoaderRun run;
        run.start(song, path);
        // Busy at first because an existing file is read first; it is then found damaged and the
        // peaks are computed.
        EXPECT_TRUE(run.loader.isBusy());
        ASSERT_TRUE(run.finished());
        EXPECT_FALSE(run.loader.isBusy());
        EXPECT_TRUE(run.done[0]);
        EXPECT_TRUE(run.loader.peaks()->IsComplete());
        ASSERT_TRUE(WaitFor([&] { return run.saved.size() == 1; }));
        TPeakFile back;
        // The damaged file has been replaced by the computed peaks.
        ASSERT_EQ(back.LoadFromFile(path), PeakRead::Loaded);
        EXPECT_EQ(back.Peaks(), run.loader.peaks()->Peaks());
    }
}

TEST(PeakLoader, AReaderOfAnEarlierLoadIsDropped) {
    TestFolder dir;
    const QString first = wav("peak-bursts-2", [] { return bursts(2); });
    const QString second = wav("peak-short", shortSong);
    TBASSPeakFile firstPeaks;
    computePeaks(firstPeaks, first);
    const QString path = dir.file("{F}.PEAK");
    ASSERT_TRUE(firstPeaks.SaveToFile(path, 0));

    LoaderRun run;
    run.start(first, path);
    // Starting the second song before the first file's reader ends must end the first load. The
    // empty peak path leaves the second load only computation.
    run.start(second, QString()); // the next song, before the reader ended
    ASSERT_TRUE(run.finished(2));
    // With no pending threads, the first reader's answer has had its chance to arrive, so a late
    // or duplicate peaksDone would show in done.
    ASSERT_TRUE(WaitFor([&] { return run.loader.pendingThreads() == 0; }));
    // The first song's end is told once, as not whole; its reader's answer
    // is dropped.
    EXPECT_EQ(run.done, (std::vector<bool>{false, true}));
    EXPECT_FALSE(run.loader.isBusy());
    EXPECT_EQ(run.loader.peaks()->FileName(), second);
    // A block size of 0 shows the peaks are the short song's.
    EXPECT_EQ(run.loader.peaks()->BlockSize(), 0);
}

TEST(PeakLoader, GainChangedByTheToolRecomputesWithoutTheToolFilesAreKept) {
    TestFolder dir;
    QString error;
    const QString fixture = cachedFixture(
        "peak-gain", Encoding::Mp3, [] { return bursts(2); }, &error);
    ASSERT_FALSE(fixture.isEmpty()) << error.toStdString();
    const QString song = dir.file("song.mp3");
    ASSERT_TRUE(QFile::copy(fixture, song));
    ASSERT_FALSE(GainToolPath().isEmpty());
    ApplyGain(song, false, 89); // the tool's analysis stored in the song
    const int16_t gain = SongPeakGain(song);
    ASSERT_GT(gain, 0) << "mp3gain gave no stored gain";

    const QString path = dir.file("Peaks/{G}.PEAK");
    LoaderRun run;
    run.start(song, path);
    ASSERT_TRUE(run.finished());
    ASSERT_TRUE(WaitFor([&] { return run.saved.size() == 1; }));
    int version = 0;
    int16_t stored = 0;
    ASSERT_TRUE(TPeakFile::ReadHeader(path, &version, &stored));
    // The saved header holds the gain the song reports.
    EXPECT_EQ(stored, gain);
    EXPECT_TRUE(PeakFileStillValid(path, gain));

    // Read as it stands while the gain is the same.
    run.start(song, path);
    ASSERT_TRUE(run.finished(2));
    // With the gain unchanged, the second load reads the file and computes nothing.
    EXPECT_FALSE(run.loader.isComputing());

    // 6 dB louder: the tool changes the stored gain, so the file goes.
    ASSERT_TRUE(ApplyGain(song, false, 95));
    const int16_t louder = SongPeakGain(song);
    ASSERT_NE(louder, gain);
    EXPECT_FALSE(PeakFileStillValid(path, louder));
    run.start(song, path);
    ASSERT_TRUE(run.finished(3));
    EXPECT_TRUE(run.loader.peaks()->IsComplete());
    ASSERT_TRUE(WaitFor([&] { return run.saved.size() == 2; }));
    ASSERT_TRUE(TPeakFile::ReadHeader(path, &version, &stored));
    EXPECT_EQ(stored, louder);

    // Without the tool any file is taken, whatever gain it holds.
    const QString odd = dir.write("{O}.PEAK", records({{441, 2}, {0, 1102}, {5, 0}}, 400, 3));
    const QString v1 = dir.write("{V}.PEAK", records({{441, 1}, {0, 1102}}, 400, 3));
    EXPECT_FALSE(PeakFileStillValid(odd, louder));
    EXPECT_FALSE(PeakFileStillValid(v1, louder));
    // With PATH pointing into the test folder the tool is not found, so SongPeakGain gives 0.
    ScopedEnv noTool("PATH", dir.path().toUtf8());
    EXPECT_EQ(SongPeakGain(song), 0);
    run.start(song, odd);
    ASSERT_TRUE(run.finished(4));
    EXPECT_FALSE(run.loader.isComputing());
    // The odd file's own peaks, built with value 3, are used and not recomputed.
    EXPECT_EQ(run.loader.peaks()->Peaks()[0], (TPeakItem{-3, 3}));
    EXPECT_TRUE(PeakFileStillValid(v1, SongPeakGain(song)));
}

// ---------------------------------------------------------------- commands

TEST(PeakCommands, CleanupMovesEveryOtherPeakFileToTheTrash) {
    TestFolder dir;
    // The trash is placed under the test folder, where the checks below look for the moved files.
    ScopedEnv trash("XDG_DATA_HOME", dir.file("data").toUtf8());
    QDir().mkpath(dir.file("data"));
    QDir().mkpath(dir.file("Peaks"));
    for (const char* name : {"{A}.PEAK", "{B}.PEAK", "{C}.peak", "stray.tmp"})
        dir.write(QStringLiteral("Peaks/") + name, "x");
    QStringList status;
    // The keep list names {a}.PEAK and {C}.PEAK, yet {A}.PEAK and {C}.peak stay, so names are
    // compared without case. Every other file goes, stray.tmp included.
    const int moved = CleanupPeakFolder(dir.file("Peaks"),
                                        {dir.file("Peaks/{a}.PEAK"), dir.file("Peaks/{C}.PEAK")},
                                        [&](const QString& s) { status << s; });
    EXPECT_EQ(moved, 2);
    QStringList left = QDir(dir.file("Peaks")).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, (QStringList{"{A}.PEAK", "{C}.peak"}));
    // One message is shown for each file moved, numbered against the total, and then a final one.
    EXPECT_EQ(status, (QStringList{"Deleting old peakfile (1/2)", "Deleting old peakfile (2/2)",
                                   "Cleanup complete"}));
    // In the trash, not gone.
    EXPECT_TRUE(QFile::exists(dir.file("data/Trash/files/{B}.PEAK")));
    EXPECT_TRUE(QFile::exists(dir.file("data/Trash/files/stray.tmp")));

    status.clear();
    // A folder that does not exist moves nothing and still reports completion.
    EXPECT_EQ(CleanupPeakFolder(dir.file("none"), {}, [&](const QString& s) { status << s; }), 0);
    EXPECT_EQ(status, QStringList{"Cleanup complete"});
}

TEST(PeakCommands, MakeWavesEndsWhateverTheDeckDoes) {
    TestFolder dir;
    const QString song = wav("peak-bursts-2", [] { return bursts(2); });
    const QString shortOne = wav("peak-short", shortSong);
    const QString existing = dir.write("{E}.PEAK", "x");
    const std::vector<TWaveSong> songs = {
        {song, existing},                    // has a peak file: skipped
        {"/gone.mp3", dir.file("{G}.PEAK")}, // the load fails
        {song, dir.file("{S}.PEAK")},        // computed
        {shortOne, dir.file("{H}.PEAK")},    // the deck's waveform is hidden
        {shortOne, dir.file("{U}.PEAK")},    // unloaded before its peaks came
        {shortOne, dir.file("{T}.PEAK")},    // computed
    };
    PeakLoader deck;
    QStringList loads;
    // Called for each song that is to be loaded. It returns the deck, or nullptr when loading
    // fails or the waveform is hidden; the song with an existing peak file is never passed here.
    TMakeWaves run(songs, [&](const TWaveSong& s) -> PeakLoader* {
        loads << QFileInfo(s.PeakFile).fileName();
        if (s.FileName == "/gone.mp3" || s.PeakFile.endsWith("{H}.PEAK"))
            return nullptr;
        deck.start(s.FileName, s.PeakFile, ScanReader::open(s.FileName), true);
        if (s.PeakFile.endsWith("{U}.PEAK"))
            QTimer::singleShot(0, &deck, [&deck] { deck.stop(); });
        return &deck;
    });
    std::vector<int> progress;
    int made = -1;
    QObject::connect(&run, &TMakeWaves::OnProgress, [&](int at, int) { progress.push_back(at); });
    QObject::connect(&run, &TMakeWaves::OnFinished, [&](int n) { made = n; });
    run.Start();
    ASSERT_TRUE(WaitFor([&] { return made >= 0; }));
    EXPECT_FALSE(run.IsRunning());
    EXPECT_EQ(loads, (QStringList{"{G}.PEAK", "{S}.PEAK", "{H}.PEAK", "{U}.PEAK", "{T}.PEAK"}));
    // Only {S} and {T} count as made; the skipped, failed, hidden and stopped songs do not.
    EXPECT_EQ(made, 2);
    // Progress is reported once for each of the six songs, the skipped one included.
    EXPECT_EQ(progress, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // {T}'s save may land after OnFinished, so its file is waited for.
    EXPECT_TRUE(WaitFor([&] { return QFile::exists(dir.file("{T}.PEAK")); }));
    EXPECT_TRUE(QFile::exists(dir.file("{S}.PEAK")));
}
