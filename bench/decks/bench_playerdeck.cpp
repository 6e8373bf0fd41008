// What the player deck adds to a load and to a playing deck: PlayerDeck::LoadSong of a
// four-minute MP3 up to the cued state, without a peak file and with one, against the deck
// engine's Load of the same file alone; and the CPU the display update takes every 20 ms
// with both decks playing, on the offline output's clock. Prints the ratios at the end.
#include "AudioClock.h"
#include "AudioFixtures.h"
#include "BenchSupport.h"
#include "NullSink.h"
#include "OfflineDeckOutput.h"
#include "ScanReader.h"
#include "uBassFrame.h"
#include "uDeckDevice.h"
#include "uPeak.h"
#include "uPlayerDeck.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

using namespace AudioFixtures;

namespace {

constexpr double kSeconds = 240.0;
const QString kGuid = QStringLiteral("{0BE1C4F0-0000-4000-8000-000000000001}");
QString songPath;
std::map<std::string, double> medians; // ms per run

void record(benchmark::State& state, const std::string& name, std::vector<double>& runs) {
    state.counters["ms"] = Median(runs);
    medians[name] = Median(runs);
}

void fill(TRecordStruct& song) {
    song.Clear();
    song.Filename = songPath;
    song.MP3GUID = kGuid;
    song.Artist = QStringLiteral("Kalomi");
    song.Title = QStringLiteral("Rateno");
    // A song the library knows: cue, fade and length stored, nothing to search.
    song.Cue1 = 1500;
    song.Fade1 = 236000;
    song.Duration = int(kSeconds * 1000);
    song.CueSet = 1;
}

void withPeakFile(bool present);

// The output the loads are measured on: the "no sound" device, which renders in real time on
// its own thread as a sound card would (an idle song's stale audio is cleared by the render,
// so a seek right after a load is ready at once, as it is on a card).
struct LiveOutput {
    AudioClock clock{AudioClock::Mode::RealTime, 48000};
    LiveOutput() {
        auto engine = std::make_unique<AudioEngine>(std::make_unique<NullSink>());
        engine->start();
        DeckDevice::install(std::move(engine));
    }
    ~LiveOutput() { DeckDevice::release(); }
    // Between two runs: the streams of the song before are swept away and a peak file's
    // reader reports back.
    void settle() {
        QThread::msleep(20);
        QCoreApplication::processEvents();
    }
};

// The output the display is measured on: the offline one, so the decks play a minute of songs
// in a moment and only the updates' own time counts.
using OfflineOutput = OfflineDeckOutput;

LiveOutput* output = nullptr;

// Times each run of `load` (ms); between runs the output settles.
void timeLoads(benchmark::State& state, const std::string& name,
               const std::function<bool()>& load) {
    std::vector<double> runs;
    for (auto _ : state) {
        runs.push_back(Seconds([&] {
                           if (!load())
                               state.SkipWithError("load failed");
                       }) *
                       1000.0);
        state.PauseTiming();
        output->settle();
        state.ResumeTiming();
    }
    record(state, name, runs);
}

// The engine alone, with the same peak file name the deck passes.
void BM_EngineLoad(benchmark::State& state, std::string name, bool peakFile) {
    withPeakFile(peakFile);
    TBassFrame frame(DeckIndex::Left, 25000000);
    const QString peaks = PeakFileNameFor(kGuid);
    timeLoads(state, name, [&] { return frame.Load(songPath, peaks); });
}

// The deck's load to the cued state: the engine's load, the cue, the mix point, the texts.
void BM_DeckLoad(benchmark::State& state, std::string name, bool peakFile) {
    withPeakFile(peakFile);
    PlayerDeck deck(DeckIndex::Left, output->clock);
    TRecordStruct song;
    fill(song);
    int status = 0;
    timeLoads(state, name, [&] { return deck.LoadSong(song, status); });
}

void withPeakFile(bool present) {
    const QString path = PeakFileNameFor(kGuid);
    if (!present) {
        QFile::remove(path);
        return;
    }
    if (QFileInfo::exists(path))
        return;
    TBASSPeakFile peaks;
    peaks.Start(ScanReader::open(songPath), songPath);
    while (peaks.Step()) {
    }
    if (!peaks.SaveToFile(path, SongPeakGain(songPath)))
        std::fprintf(stderr, "cannot write the peak file\n");
}

// Both decks play; every 20 ms of output both displays are brought up to date, and the
// time spent in those updates is taken against the time rendered.
double displayCpuPercent(double* perUpdateUs) {
    OfflineOutput out;
    PlayerDeck left(DeckIndex::Left, out.clock);
    PlayerDeck right(DeckIndex::Right, out.clock);
    TRecordStruct song;
    fill(song);
    int status = 0;
    left.LoadSong(song, status);
    right.LoadSong(song, status);
    left.Play();
    right.Play();
    int64_t ns = 0;
    int updates = 0;
    ClockTimer notify(out.clock, [&] {
        QElapsedTimer t;
        t.start();
        left.UpdateDisplay();
        right.UpdateDisplay();
        ns += t.nsecsElapsed();
        ++updates;
    });
    notify.start(20);
    constexpr int kRenderMs = 60000;
    out.sink->renderFor(kRenderMs);
    *perUpdateUs = updates ? double(ns) / 1e3 / updates : 0.0;
    left.StopSong();
    right.StopSong();
    return double(ns) / 1e6 / kRenderMs * 100.0;
}

} // namespace

int main(int argc, char** argv) {
    const BenchStart start(argc, argv);
    QTemporaryDir home;
    qputenv("MIXORA_HOME", home.path().toUtf8());
    QDir(home.path()).mkpath(QStringLiteral("Peaks"));
    QString error;
    songPath = cachedFixture(
        "bench-playerdeck", Encoding::Mp3, [] { return programme(kSeconds); }, &error);
    if (songPath.isEmpty()) {
        std::fprintf(stderr, "cannot make the MP3 file: %s\n", qPrintable(error));
        return 1;
    }
    {
        LiveOutput out;
        output = &out;
        for (const bool peaks : {false, true}) {
            const std::string k = peaks ? "peak-file" : "no-peaks";
            benchmark::RegisterBenchmark(("engine/" + k).c_str(), BM_EngineLoad, "engine/" + k,
                                         peaks)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("deck/" + k).c_str(), BM_DeckLoad, "deck/" + k, peaks)
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        output = nullptr;
    }

    double perUpdate = 0.0;
    const double cpu = displayCpuPercent(&perUpdate);
    if (!start.filtered) {
        std::printf("\n%-10s %10s %10s %8s\n", "peak file", "deck ms", "engine ms", "ratio");
        for (const char* k : {"no-peaks", "peak-file"}) {
            const double deck = medians[std::string("deck/") + k];
            const double engine = medians[std::string("engine/") + k];
            std::printf("%-10s %10.2f %10.2f %8.3f\n", k, deck, engine,
                        engine > 0 ? deck / engine : 0.0);
        }
        std::printf("\ndisplay update, two decks playing, every 20 ms: %.3f %% of one core "
                    "(%.1f us per tick for both decks)\n",
                    cpu, perUpdate);
    }
    return 0;
}
