// One deck rendered offline with its sound controls at work (a beat loop, the equaliser's
// three bands, the brake slowing the song down every few seconds) against the same deck with
// none of them, in × real time. Prints the ratio at the end; the aim is within 1.1×.
#include "AudioClock.h"
#include "AudioFixtures.h"
#include "BenchSupport.h"
#include "OfflineDeckOutput.h"
#include "uBassFrame.h"
#include "uPlayerDeck.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

using namespace AudioFixtures;

namespace {

constexpr double kSongSeconds = 90.0;
constexpr int kRenderMs = 60000;
QString songPath;
std::map<std::string, double> medians; // × real time

// Renders a minute of one deck from its cue; `controls` turns the loop, the equaliser and
// the brake on. Returns × real time.
double renderDeck(bool controls) {
    OfflineDeckOutput out;
    AudioClock& clock = out.clock;
    double speed = 0;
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
        if (controls) {
            deck.SetEqGain(0, 60);
            deck.SetEqGain(1, -45);
            deck.SetEqGain(2, 90);
            deck.SetBrakeMode(DeckBrake::Short);
            deck.OnDeckPause = [&deck](IPlayer*) { deck.Play(); };
            brakes = std::make_unique<ClockTimer>(clock, [&deck] { deck.Pause(); });
            brakes->start(3000);
        }
        deck.Play();
        if (controls)
            deck.LoopStartButton(false); // 8 beats of 120 BPM: 4 s
        speed = kRenderMs / 1000.0 / Seconds([&] { out.sink->renderFor(kRenderMs); });
        if (brakes)
            brakes->stop();
        deck.StopSong();
        deck.Unload();
    }
    return speed;
}

void BM_Deck(benchmark::State& state, std::string name, bool controls) {
    std::vector<double> runs;
    for (auto _ : state)
        runs.push_back(renderDeck(controls));
    state.counters["x_realtime"] = Median(runs);
    medians[name] = Median(runs);
}

} // namespace

int main(int argc, char** argv) {
    const BenchStart start(argc, argv);
    QTemporaryDir home;
    qputenv("MIXORA_HOME", home.path().toUtf8());
    QString error;
    songPath = cachedFixture(
        "bench-deckcontrols", Encoding::Wav, [] { return programme(kSongSeconds); }, &error);
    if (songPath.isEmpty()) {
        std::fprintf(stderr, "cannot make the song: %s\n", qPrintable(error));
        return 1;
    }
    benchmark::RegisterBenchmark("deck/plain", BM_Deck, "plain", false)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("deck/loop+eq+brake", BM_Deck, "controls", true)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!start.filtered) {
        const double plain = medians["plain"];
        const double controls = medians["controls"];
        std::printf("\n%-22s %12s\n", "one deck, 60 s", "x real time");
        std::printf("%-22s %12.1f\n", "none of the controls", plain);
        std::printf("%-22s %12.1f\n", "loop, equaliser, brake", controls);
        std::printf("slower by %.3fx (aim: at most 1.1x)\n", controls > 0 ? plain / controls : 0.0);
    }
    return 0;
}
