// Rendering an hour of the automatic mix: the playout without a window (two decks, the mixer,
// the selection and the wait list on the simulated clock) rendered to a 16-bit WAV file as fast
// as the machine allows, in times real time; beside it, decoding the songs the mix played
// alone, whole, which is the limit a render cannot pass. The library holds sixteen MP3 songs of
// four minutes at 44.1 kHz, so the render also resamples to the output's 48 kHz.
#include "AudioClock.h"
#include "AudioEngine.h"
#include "AudioFixtures.h"
#include "AudioSource.h"
#include "BenchSupport.h"
#include "FadeOutSink.h"
#include "IniFile.h"
#include "OfflineSink.h"
#include "uDataUnit.h"
#include "uDeckDevice.h"
#include "uImport.h"
#include "uPlayoutCore.h"
#include "uSettings.h"
#include "uSqlExecutor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

using namespace AudioFixtures;

namespace {

constexpr int kSongs = 16;
constexpr double kSongSeconds = 240.0;
constexpr int kMinutes = 60;

QString home;
QStringList songFiles;
std::vector<PlayoutSong> played;
QString renderFile;

bool makeLibrary() {
    QString error;
    const QString mp3 = cachedFixture(
        "bench-programme", Encoding::Mp3, [] { return programme(kSongSeconds, 44100); }, &error);
    if (mp3.isEmpty()) {
        std::fprintf(stderr, "cannot make the songs: %s\n", qPrintable(error));
        return false;
    }
    const QString folder = home + QStringLiteral("/songs");
    QDir().mkpath(folder);
    for (int i = 0; i < kSongs; ++i) {
        const QString path = folder + QStringLiteral("/Artist %1 - Song %1.mp3").arg(i + 1);
        QFile::copy(mp3, path);
        const struct timespec old[2] = {{1500000000, 0}, {1500000000, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), old, 0);
        songFiles << path;
    }
    IniFile ini(home + QStringLiteral("/mixora.ini"));
    TAdsPlayListDataSet dataSet(home);
    dataSet.OpenDatabase(ini);
    dataSet.AdsConnection.Connect();
    TSqlExecutor executor(dataSet.AdsConnection, &dataSet);
    TSongImport import(dataSet.AdsConnection, [&executor](const QString& sql) {
        return executor.ExecuteSQL(sql, true, true);
    });
    import.Start({folder});
    while (import.StepBatch()) {
    }
    dataSet.AfterManyChanges();
    return import.Added == kSongs;
}

// One hour of the mix, written to a WAV file; the seconds it took.
double renderHour() {
    played.clear();
    AudioClock clock(AudioClock::Mode::Simulated, AudioOutputs::kSampleRate);
    auto file = std::make_unique<OfflineSink>(renderFile, 2, OfflineSink::Format::Int16,
                                              AudioOutputs::kSampleRate);
    OfflineSink* sink = file.get();
    sink->setClock(&clock);
    AudioEngine::Options options;
    options.offline = true;
    options.clock = &clock;
    auto engine =
        std::make_unique<AudioEngine>(std::make_unique<FadeOutSink>(std::move(file)), options);
    engine->start();
    DeckDevice::install(std::move(engine));

    IniFile ini(home + QStringLiteral("/mixora.ini"));
    TMixoraSettings settings;
    settings.Load(ini, false, QString());
    TAdsPlayListDataSet dataSet(home);
    dataSet.OpenDatabase(ini);
    dataSet.AdsConnection.Connect();
    // Every run chooses from the whole library again.
    dataSet.ExecuteStatement(
        QStringLiteral("Update MP3 set LastPLayed = '2000/01/01 00:00:01.000'"), true, true);
    const QDateTime begin = QDateTime::currentDateTime();
    const double seconds = Seconds([&] {
        PlayoutCore core(dataSet, settings, ini, home, clock,
                         [&] { return begin.addMSecs(clock.nowMs()); });
        core.songStarted = [](const PlayoutSong& song) { played.push_back(song); };
        core.start();
        sink->renderFrames(int64_t(kMinutes) * 60 * AudioOutputs::kSampleRate);
        core.stop();
        DeckDevice::engine()->stop();
    });
    DeckDevice::release();
    return seconds;
}

// Decoding alone, through the same layer, the songs the mix played, each whole.
double decodePlayed(double* audioSeconds) {
    *audioSeconds = 0;
    std::vector<float> block(4096 * 2);
    return Seconds([&] {
        for (const PlayoutSong& song : played) {
            std::unique_ptr<AudioSource> src =
                openAudioFile(songFiles.value(song.artist.section(' ', 1).toInt() - 1));
            if (!src)
                continue;
            int64_t frames = 0;
            for (int64_t n; (n = src->read(block.data(), 4096)) > 0;)
                frames += n;
            *audioSeconds += double(frames) / 44100.0;
        }
    });
}

void BM_RenderOneHour(benchmark::State& state) {
    for (auto _ : state) {
        const double seconds = renderHour();
        state.SetIterationTime(seconds);
        state.counters["x_realtime"] = kMinutes * 60.0 / seconds;
        state.counters["songs"] = double(played.size());
    }
}

void BM_DecodeSameSongs(benchmark::State& state) {
    if (played.empty())
        renderHour();
    for (auto _ : state) {
        double audio = 0;
        const double seconds = decodePlayed(&audio);
        state.SetIterationTime(seconds);
        state.counters["x_realtime"] = audio / seconds;
    }
}

} // namespace

BENCHMARK(BM_RenderOneHour)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_DecodeSameSongs)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    BenchStart start(argc, argv);
    QTemporaryDir dir;
    home = dir.path();
    qputenv("MIXORA_HOME", home.toLocal8Bit());
    renderFile = home + QStringLiteral("/hour.wav");
    if (!makeLibrary())
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    if (start.filtered)
        return 0;

    // The summary: median of three runs of each.
    std::vector<double> render;
    std::vector<double> decode;
    double audio = 0;
    for (int run = 0; run < 3; ++run) {
        render.push_back(kMinutes * 60.0 / renderHour());
        const double seconds = decodePlayed(&audio);
        decode.push_back(audio / seconds);
    }
    const double r = Median(render);
    const double d = Median(decode);
    std::printf("\nOne hour of the automatic mix (%zu songs) rendered to a WAV file: %.0fx real "
                "time (aim: at least 100x)\n",
                played.size(), r);
    std::printf("Decoding the same songs alone: %.0fx real time; the render runs at %.0f%% of "
                "that limit\n",
                d, 100.0 * r / d);
    return 0;
}
