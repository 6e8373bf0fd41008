// What a deck load costs: TBassFrame::Load of a four-minute song (image read,
// main channel, scan reader, preview stream) against opening the same file
// once through the decoder layer, and the automatic cue and fade search on it
// against a plain decode of the whole song. Prints the ratios at the end.
#include "AudioFixtures.h"
#include "AudioSource.h"
#include "BenchSupport.h"
#include "OfflineSink.h"
#include "uBassFrame.h"
#include "uDeckDevice.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

using namespace AudioFixtures;

namespace {

constexpr double kSeconds = 240.0;

struct Format {
    const char* name;
    Encoding encoding;
    QString path;
};

std::vector<Format> formats = {
    {"wav", Encoding::Wav, {}}, {"mp3", Encoding::Mp3, {}}, {"ogg", Encoding::Ogg, {}},
    {"m4a", Encoding::M4a, {}}, {"mpc", Encoding::Mpc, {}},
};

std::map<std::string, double> medians; // ms per run, by benchmark name

void record(benchmark::State& state, const std::string& name, std::vector<double>& runs) {
    state.counters["ms"] = Median(runs);
    medians[name] = Median(runs);
}

void BM_Load(benchmark::State& state, const Format* f) {
    TBassFrame frame(DeckIndex::Left, 25000000);
    std::vector<double> runs;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const bool ok = frame.Load(f->path, QString());
        runs.push_back(double(t.nsecsElapsed()) / 1e6);
        if (!ok)
            state.SkipWithError("load failed");
    }
    record(state, std::string("load/") + f->name, runs);
}

void BM_Open(benchmark::State& state, const Format* f) {
    std::vector<double> runs;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        std::unique_ptr<AudioSource> s = openAudioFile(f->path);
        benchmark::DoNotOptimize(s.get());
        runs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    record(state, std::string("open/") + f->name, runs);
}

void BM_AutoCueFade(benchmark::State& state, const Format* f) {
    TBassFrame frame(DeckIndex::Left, 25000000);
    std::vector<double> runs;
    for (auto _ : state) {
        state.PauseTiming();
        frame.Load(f->path, QString()); // clears the cached results
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(frame.GetAutoCue(500));
        benchmark::DoNotOptimize(frame.GetAutoFade(10000));
        runs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    record(state, std::string("cuefade/") + f->name, runs);
}

void BM_DecodeAll(benchmark::State& state, const Format* f) {
    std::vector<double> runs;
    std::vector<float> block(8192);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        std::unique_ptr<AudioSource> s = openAudioFile(f->path);
        while (s && s->read(block.data(), 4096) > 0) {
        }
        runs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    record(state, std::string("decode/") + f->name, runs);
}

void summary() {
    std::printf("\n%-6s %10s %10s %8s %12s %12s %8s\n", "format", "load ms", "open ms", "ratio",
                "cue+fade ms", "decode ms", "ratio");
    for (const Format& f : formats) {
        const std::string n = f.name;
        const double load = medians["load/" + n], open = medians["open/" + n];
        const double scan = medians["cuefade/" + n], decode = medians["decode/" + n];
        std::printf("%-6s %10.1f %10.1f %8.2f %12.1f %12.1f %8.3f\n", f.name, load, open,
                    open > 0 ? load / open : 0.0, scan, decode, decode > 0 ? scan / decode : 0.0);
    }
}

} // namespace

int main(int argc, char** argv) {
    const BenchStart start(argc, argv);
    const PcmSignal signal = programme(kSeconds);
    for (Format& f : formats) {
        QString error;
        f.path = cachedFixture(
            "bench-decks", f.encoding, [&] { return signal; }, &error);
        if (f.path.isEmpty()) {
            std::fprintf(stderr, "cannot make the %s file: %s\n", f.name, qPrintable(error));
            return 1;
        }
    }
    // The decks get an offline output that is never started: only loading and
    // searching are measured, and freed streams go at once (a started output
    // frees them once its render has seen them go).
    AudioEngine::Options options;
    options.offline = true;
    auto engine = std::make_unique<AudioEngine>(std::make_unique<OfflineSink>(QString()), options);
    DeckDevice::install(std::move(engine));

    for (const Format& f : formats) {
        const std::string n = f.name;
        benchmark::RegisterBenchmark(("load/" + n).c_str(), BM_Load, &f)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("open/" + n).c_str(), BM_Open, &f)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("cuefade/" + n).c_str(), BM_AutoCueFade, &f)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("decode/" + n).c_str(), BM_DecodeAll, &f)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DeckDevice::release();
    if (!start.filtered)
        summary();
    return 0;
}
