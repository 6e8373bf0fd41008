// Peaks of a four-minute MP3: computed chunk by chunk from the scan reader as
// the deck's timer does, against the same song's full decode through the
// audio layer; and reading a peak file. Prints the ratio of the computation to
// the decode and the time a peak file takes to read at the end.
#include "AudioFixtures.h"
#include "AudioSource.h"
#include "BenchSupport.h"
#include "uPeak.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>

using namespace AudioFixtures;

namespace {

constexpr double kSeconds = 240.0;
QString song;
QString peakFile;

int64_t decodeLayer() {
    std::unique_ptr<AudioSource> src = openAudioFile(song);
    std::vector<float> block(4096 * 2);
    int64_t frames = 0;
    for (int64_t n; (n = src->read(block.data(), 4096)) > 0;)
        frames += n;
    return frames;
}

int computePeaks() {
    TBASSPeakFile peaks;
    peaks.Start(ScanReader::open(song), song);
    while (peaks.Step()) {
    }
    return peaks.IsComplete() ? peaks.Count() : -1;
}

int readPeakFile() {
    TPeakFile peaks;
    return peaks.LoadFromFile(peakFile) == PeakRead::Loaded ? peaks.Count() : -1;
}

void BM_Decode(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeLayer());
}

void BM_Peaks(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(computePeaks());
}

void BM_ReadPeakFile(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(readPeakFile());
}

// Computation and decode run alternately so that both see the same load.
void summary() {
    std::vector<double> peaks, decode, ratios, reads;
    for (int i = 0; i < 7; ++i) {
        const double a = Seconds([] { computePeaks(); });
        const double b = Seconds([] { decodeLayer(); });
        peaks.push_back(a);
        decode.push_back(b);
        ratios.push_back(a / b);
    }
    for (int i = 0; i < 201; ++i)
        reads.push_back(Seconds([] { readPeakFile(); }));
    std::printf("\nSummary, a %.0f s MP3: median of 7 paired runs\n", kSeconds);
    std::printf("peaks computed  %9.1f ms\nfull decode     %9.1f ms\nratio           %9.3fx\n",
                Median(peaks) * 1e3, Median(decode) * 1e3, Median(ratios));
    std::printf("peak file read  %9.3f ms (median of 201)\n", Median(reads) * 1e3);
}

} // namespace

int main(int argc, char** argv) {
    const BenchStart start(argc, argv);
    QString error;
    song = cachedFixture(
        "bench-peaks", Encoding::Mp3, [] { return programme(kSeconds); }, &error);
    if (song.isEmpty()) {
        std::fprintf(stderr, "cannot make the song: %s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir dir;
    peakFile = dir.filePath("{B}.PEAK");
    TBASSPeakFile peaks;
    peaks.Start(ScanReader::open(song), song);
    while (peaks.Step()) {
    }
    if (!peaks.IsComplete() || !peaks.SaveToFile(peakFile, 0)) {
        std::fprintf(stderr, "cannot compute the peaks\n");
        return 1;
    }

    benchmark::RegisterBenchmark("peaks/decode-layer", BM_Decode)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("peaks/compute", BM_Peaks)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("peaks/read-file", BM_ReadPeakFile)->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!start.filtered)
        summary();
    return 0;
}
