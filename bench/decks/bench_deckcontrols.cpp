// One deck rendered offline with its sound controls at work (a beat loop, the equaliser's
// three bands, the brake slowing the song down every few seconds) against the same deck with
// none of them, in × real time: by the wall clock, and by the CPU time of the whole process
// (the render and the decoder threads), which a busy shared machine disturbs less. Prints the
// ratios at the end; the aim is within 1.1×.
#include "AudioClock.h"
#include "AudioFixtures.h"
#include "BenchSupport.h"
#include "OfflineDeckOutput.h"
#include "uBassFrame.h"
#include "uPlayerDeck.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>

using namespace AudioFixtures;

namespace {

constexpr double kSongSeconds = 90.0;
constexpr int kRenderMs = 60000;
QString songPath;
std::map<std::string, double> medians; // × real time

struct Speed {
    double wall = 0; // × real time by the wall clock
    double cpu = 0;  // × real time per CPU second of the process
};

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Which controls are at work.
enum Controls { None = 0, Loop = 1, Eq = 2, Brake = 4, All = 7 };

// Renders a minute of one deck from its cue with `controls` at work.
Speed renderDeck(int controls) {
    OfflineDeckOutput out;
    AudioClock& clock = out.clock;
    Speed speed;
    {
        PlayerDeck deck(DeckIndex::Left, clock);
        TRecordStruct song;
        song.Filename = songPath;
        song.MP3GUID = QStringLiteral("{0BE1C4F0-0000-4000-8000-000000000002}");
        song.Cue1 = 2000;
        song.Fade1 = int(kSongSeconds * 1000) - 2000;
        song.Duration = int(kSongSeconds * 1000);
        song.BPM = QStringLiteral("120");
        song.CueSet = 1;
        int status = 0;
        deck.LoadSong(song, status);
        // The brake pauses the song every 3 s; the deck plays on at once after it.
        std::unique_ptr<ClockTimer> brakes;
        if (controls & Eq) {
            deck.SetEqGain(0, 60);
            deck.SetEqGain(1, -45);
            deck.SetEqGain(2, 90);
        }
        if (controls & Brake) {
            deck.SetBrakeMode(DeckBrake::Short);
            deck.OnDeckPause = [&deck](IPlayer*) { deck.Play(); };
            brakes = std::make_unique<ClockTimer>(clock, [&deck] { deck.Pause(); });
            brakes->start(3000);
        }
        deck.Play();
        if (controls & Loop)
            deck.LoopStartButton(false); // 8 beats of 120 BPM: 4 s
        const double cpuBefore = processCpuSeconds();
        speed.wall = kRenderMs / 1000.0 / Seconds([&] { out.sink->renderFor(kRenderMs); });
        speed.cpu = kRenderMs / 1000.0 / (processCpuSeconds() - cpuBefore);
        if (brakes)
            brakes->stop();
        deck.StopSong();
        deck.Unload();
    }
    return speed;
}

void BM_Deck(benchmark::State& state, std::string name, int controls) {
    std::vector<double> wall, cpu;
    for (auto _ : state) {
        const Speed s = renderDeck(controls);
        wall.push_back(s.wall);
        cpu.push_back(s.cpu);
    }
    state.counters["x_realtime"] = Median(wall);
    state.counters["x_realtime_cpu"] = Median(cpu);
    medians[name] = Median(wall);
    medians[name + "/cpu"] = Median(cpu);
}

} // namespace

int main(int argc, char** argv) {
    const BenchStart start(argc, argv);
    QTemporaryDir home;
    qputenv("MIXORA_HOME", home.path().toUtf8());
    QString error;
    songPath = cachedFixture(
        "bench-deckcontrols", Encoding::Mp3, [] { return programme(kSongSeconds); }, &error);
    if (songPath.isEmpty()) {
        std::fprintf(stderr, "cannot make the song: %s\n", qPrintable(error));
        return 1;
    }
    const std::pair<const char*, int> runs[] = {
        {"none of the controls", None},  {"loop", Loop},
        {"equaliser (3 bands)", Eq},     {"brake every 3 s", Brake},
        {"loop, equaliser, brake", All},
    };
    for (const auto& [name, controls] : runs)
        benchmark::RegisterBenchmark(name, BM_Deck, std::string(name), controls)
            ->Iterations(5)
            ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!start.filtered) {
        std::printf("\n%-24s %14s %14s %12s %12s\n", "one deck, 60 s of MP3", "x real (wall)",
                    "x real (CPU)", "slower wall", "slower CPU");
        const double plainWall = medians["none of the controls"];
        const double plainCpu = medians["none of the controls/cpu"];
        for (const auto& [name, controls] : runs) {
            const double wall = medians[name];
            const double cpu = medians[std::string(name) + "/cpu"];
            std::printf("%-24s %14.1f %14.1f %11.3fx %11.3fx\n", name, wall, cpu,
                        wall > 0 ? plainWall / wall : 0.0, cpu > 0 ? plainCpu / cpu : 0.0);
        }
        std::printf("aim: loop, equaliser and brake together at most 1.1x slower\n");
    }
    return 0;
}
