// One hour of automatic mixing rendered offline: the mixer, both player decks and the
// next-song selection on a real library in the loop (every transition selects, reads and
// loads the next song, cues it and fades), against the audio layer alone playing the same
// songs back to back for the same hour. Both as times real time.
#include "AudioClock.h"
#include "AudioFixtures.h"
#include "BenchSupport.h"
#include "IniFile.h"
#include "OfflineSink.h"
#include "ProgramRandom.h"
#include "uDataUnit.h"
#include "uDeckDevice.h"
#include "uDeckMixer.h"
#include "uPlayerDeck.h"
#include "uPlayformat.h"
#include "uRecordStruct.h"
#include "uSelection.h"
#include "uSongSearch.h"
#include "uWaitList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace AudioFixtures;

namespace {

// Renders one hour of output on a simulated 48 kHz clock in two ways and reports each as audio
// seconds per wall second. main builds six 150 s MP3 fixtures and registers two single-iteration
// benchmarks. BM_AutoMixHour fills a library in a temporary home with 40 songs, then wires
// selection, mixer and decks to each other through host callbacks, and lets the auto mixer run the
// hour. BM_AudioLayerHour plays the same files directly on an engine. Results go into file-scope
// globals that main reads for its closing line.
constexpr int kHourMs = 3600 * 1000;
constexpr int kFiles = 6;
constexpr double kSongSeconds = 150.0;
constexpr int kSongs = 40; // an hour takes about 27 of them

QStringList files;
// Written by the benchmarks and read by main after they run; transitions counts each SongPlayed
// callback.
double mixerTimes = 0, layerTimes = 0;
int transitions = 0;

// A started engine rendering as fast as it can, nowhere, in 10 ms blocks on clock.
std::unique_ptr<AudioEngine> offlineEngine(AudioClock& clock, OfflineSink*& out) {
    auto sink = std::make_unique<OfflineSink>(QString());
    out = sink.get();
    out->setClock(&clock);
    out->setBlockFrames(480);
    AudioEngine::Options options;
    options.offline = true;
    options.clock = &clock;
    auto engine = std::make_unique<AudioEngine>(std::move(sink), options);
    engine->start();
    return engine;
}

QString guidOf(int i) {
    // i is zero-padded to eight decimal digits, so i = 7 gives
    // "{00000007-0000-4000-8000-00000000B0B0}", one distinct GUID per song.
    return QStringLiteral("{%1-0000-4000-8000-00000000B0B0}").arg(i, 8, 10, QChar('0'));
}

void BM_AutoMixHour(benchmark::State& state) {
    for (auto _ : state) {
        QTemporaryDir dir;
        // The home is pointed at the temporary directory before the database and the settings file
        // are opened in it.
        qputenv("MIXORA_HOME", dir.path().toUtf8());
        AudioClock clock(AudioClock::Mode::Simulated, 48000);
        OfflineSink* out = nullptr;
        // The engine is installed before any deck exists and released only after the inner scope
        // has destroyed the decks and the database.
        DeckDevice::install(offlineEngine(clock, out));
        {
            TAdsPlayListDataSet data(dir.path());
            IniFile settings(dir.path() + QStringLiteral("/mixora.ini"));
            data.OpenDatabase(settings);
            for (int i = 0; i < kSongs; ++i) {
                // A song is a file of its own (file names are unique in the library).
                const QString file = dir.path() + QStringLiteral("/song-%1.mp3").arg(i);
                // Songs 0 and 6 link to the same fixture (i % 6) but have different file names.
                QFile::link(files[i % kFiles], file);
                // Cue is 1500, 1600 or 1700 ms by i % 3, fade is 130000 to 134000 ms by i % 5, and
                // every fourth song (i = 3, 7, …) gets FadeType 0. For example, i = 7 gives cue
                // 1600, fade 132000 and type 0.
                data.ExecuteStatement(
                    QStringLiteral("Insert Into MP3 (MP3GUID, Filename, Artist, Title, Genre, "
                                   "Available, Deleted, Cue1, Fade1, FadeType1, Duration, "
                                   "LastPLayed) VALUES ('%1', '%2', 'Artist %3', 'Title %3', "
                                   "'Pop', True, False, %4, %5, %6, -1, "
                                   "'2001/01/01 00:00:00.000')")
                        .arg(guidOf(i), file)
                        .arg(i)
                        .arg(1500 + (i % 3) * 100)
                        .arg(130000 + (i % 5) * 1000)
                        .arg(i % 4 == 3 ? 0 : 1),
                    true, true);
            }

            PlayerDeck left(0, clock), right(1, clock);
            TSongSearch search;
            TWaitListHost listHost;
            TWaitList waitList(listHost);
            TPlayformats formats([] { return QDateTime::currentDateTime(); }, ProgramRandom());
            TSelectionHost host;
            host.BuildPlayListQuery = [&](const QString& id, const QString& filter,
                                          QStringList& lines) {
                search.BuildPlayListQuery(id, filter, lines);
            };
            TSongSelection selection(data, waitList, formats, left, right, host,
                                     [] { return QDateTime::currentDateTime(); });
            TSelectionSettings selecting;
            selecting.ExcludeArtists = 3;
            selection.ApplySettings(selecting);
            TDeckMixer mixer(left, right, clock);
            // These callbacks are set on the host that selection.Host() returns, so that the
            // selection finds and loads decks through the mixer.
            TSelectionHost& sh = selection.Host();
            sh.FreeDeck = [&]() -> IPlayer* { return mixer.FreeDeck(); };
            sh.CurrentDeck = [&]() -> IPlayer* { return mixer.Incoming(); };
            sh.DeckPlaying = [](IPlayer* deck) { return TDeckMixer::IsPlaying(deck); };
            sh.LoadSong = [&](const TRecordStruct& record, const QString& reason, int& code) {
                return mixer.LoadRecord(record, reason, code);
            };
            // This closes the loop: each song the mixer reports as played is counted and handed to
            // the selection, which may pick the next song.
            mixer.Host().SongPlayed = [&](bool selectNext) {
                ++transitions;
                selection.RecordSongPlayed(selectNext);
            };
            mixer.Host().SelectNewSong = [&] { selection.SelectNewSong(); };
            for (PlayerDeck* deck : {&left, &right}) {
                // Both decks run their SQL against the same database the songs were inserted into.
                deck->OnExecSQL = [&](const QString& sql, bool silent, bool log) {
                    return data.ExecuteStatement(sql, silent, log);
                };
                mixer.Attach(*deck);
            }
            mixer.ApplySettings({});
            // Drives the decks' notifications from the simulated clock, so they fire in render
            // time.
            DeckNotifyTimer notify(clock);
            notify.addDeck(&left);
            notify.addDeck(&right);
            notify.start();

            // Only the start of the auto mixer and the hour of rendering are timed; the library
            // and wiring setup are not.
            const double seconds = Seconds([&] {
                mixer.StartAutoMixer();
                out->renderFor(kHourMs);
            });
            // For example, an hour rendered in 12 s gives 300.
            mixerTimes = 3600.0 / seconds;

            // The decks are stopped and unloaded while the engine is still installed.
            left.StopSong();
            right.StopSong();
            left.Unload();
            right.Unload();
        }
        DeckDevice::release();
    }
    state.counters["x_realtime"] = mixerTimes;
    state.counters["transitions"] = transitions;
}

void BM_AudioLayerHour(benchmark::State& state) {
    for (auto _ : state) {
        AudioClock clock(AudioClock::Mode::Simulated, 48000);
        OfflineSink* out = nullptr;
        const std::unique_ptr<AudioEngine> owned = offlineEngine(clock, out);
        AudioEngine& engine = *owned;
        const double seconds = Seconds([&] {
            int64_t rendered = 0;
            // Each song gets 150000 − 20000 = 130000 ms, and the last one gets what is left. So 27
            // songs fill 3510000 ms and a 28th plays for 90000 ms.
            for (int i = 0; rendered < kHourMs; ++i) {
                const StreamHandle s = engine.createFile(files[i % kFiles]);
                engine.play(s);
                const int64_t ms =
                    std::min<int64_t>(int64_t(kSongSeconds * 1000) - 20000, kHourMs - rendered);
                out->renderFor(ms);
                rendered += ms;
                // Each stream is freed after its slice, before the next file is opened.
                engine.freeStream(s);
            }
        });
        layerTimes = 3600.0 / seconds;
    }
    state.counters["x_realtime"] = layerTimes;
}

} // namespace

int main(int argc, char** argv) {
    const BenchStart start(argc, argv);
    for (int i = 0; i < kFiles; ++i) {
        QString error;
        // Fixtures come from a cache by name. Any failure exits with 1 before anything is
        // registered.
        const QString path = cachedFixture(
            QStringLiteral("bench-automix-%1").arg(i), Encoding::Mp3,
            [] { return programme(kSongSeconds, 48000); }, &error);
        if (path.isEmpty()) {
            std::fprintf(stderr, "cannot make the song files: %s\n", qPrintable(error));
            return 1;
        }
        files << path;
    }
    // One iteration each: every run renders a full hour.
    benchmark::RegisterBenchmark("automix/hour", BM_AutoMixHour)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("audiolayer/hour", BM_AudioLayerHour)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The summary line is skipped when start.filtered is set.
    if (!start.filtered)
        std::printf("\none hour of automatic mixing: %.0fx real time (%d songs on air); the "
                    "audio layer alone on the same songs: %.0fx real time\n",
                    mixerTimes, transitions, layerTimes);
    return 0;
}
