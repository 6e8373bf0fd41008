// Mixing speed: two decks rendered offline with the tempo changer and the
// equaliser on, as the automatic mixer plays them during a transition. Speed
// is counted in times real time per core (audio seconds over the CPU time of
// the whole process, feeder threads included), next to the bare SoundTouch
// doing the same time stretching, which is most of the work.
#include "AudioEngine.h"
#include "AudioFixtures.h"
#include "AudioSource.h"
#include "BenchSupport.h"
#include "OfflineSink.h"

#include <QCoreApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <functional>
#include <soundtouch/SoundTouch.h>
#include <vector>

using namespace AudioFixtures;

namespace {

constexpr double kSeconds = 60.0;   // output rendered per run
// At +8 % a deck reads 60 × 1.08 = 64.8 s of song for 60 s of output, under the 75 s each song
// has.
constexpr double kSongSeconds = 75; // long enough for kSeconds at +8 %

// A song already decoded, so a run measures mixing alone.
class PcmSource : public AudioSource {
public:
    // Holds the signal by pointer and does not own it; main's songs outlive every source made from
    // them.
    explicit PcmSource(const PcmSignal* signal) : m_signal(signal) {}
    int sampleRate() const override { return m_signal->sampleRate; }
    int channels() const override { return 2; }
    int64_t lengthFrames() const override { return m_signal->frames(); }
    int64_t position() const override { return m_pos; }
    bool seek(int64_t frame) override {
        m_pos = std::clamp<int64_t>(frame, 0, lengthFrames());
        return true;
    }
    int64_t read(float* out, int64_t frames) override {
        const int64_t n = std::min(frames, lengthFrames() - m_pos);
        const int16_t* in = m_signal->samples.data() + m_pos * 2;
        // Converts interleaved int16 stereo to float by dividing by 32768: -32768 becomes -1.0 and
        // 32767 just under 1.0.
        for (int64_t i = 0; i < n * 2; ++i)
            out[i] = float(in[i]) / 32768.0f;
        m_pos += n;
        return n;
    }
    QString formatName() const override { return QStringLiteral("PCM"); }
    int64_t bitRate() const override { return 0; }

private:
    const PcmSignal* m_signal;
    int64_t m_pos = 0;
};

// Set by main to its own songs before any benchmark runs; the deck sources and the bare SoundTouch
// run read them.
const PcmSignal* g_songA = nullptr;
const PcmSignal* g_songB = nullptr;
QString g_mp3A, g_mp3B;

enum class Input { Pcm, Mp3 };
// Tempo stretches time through the stream's tempo changer; Rate changes the playback rate instead,
// which the summary calls the resampler.
enum class Speed { Tempo, Rate };

struct Times {
    double wall = 0;
    double cpu = 0;
};

// Process CPU time counts every thread, so the engine's feeder threads are included in the
// per-core figure.
double processCpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double wallClock() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Two decks as in a transition: one at +8 %, one at -4 %, both with the three
// equaliser bands turned away from 0 dB, the outgoing one fading out.
Times renderTwoDecks(Input input, Speed speed) {
    auto owned = std::make_unique<OfflineSink>(QString()); // a measuring run: no file
    // Taken before the move below, since owned is empty afterwards; the render is driven through
    // this pointer.
    OfflineSink* sink = owned.get();
    AudioEngine::Options options;
    options.offline = true;
    AudioEngine engine(std::move(owned), options);
    engine.start();
    StreamOptions streamOptions;
    streamOptions.tempo = speed == Speed::Tempo;
    StreamHandle decks[2];
    if (input == Input::Pcm) {
        decks[0] = engine.createFromSource(std::make_unique<PcmSource>(g_songA), streamOptions);
        decks[1] = engine.createFromSource(std::make_unique<PcmSource>(g_songB), streamOptions);
    } else {
        decks[0] = engine.createFile(g_mp3A, streamOptions);
        decks[1] = engine.createFile(g_mp3B, streamOptions);
    }
    const double percent[2] = {8.0, -4.0};
    for (int d = 0; d < 2; ++d) {
        if (speed == Speed::Tempo)
            engine.setTempo(decks[d], percent[d]);
        else
            engine.setRate(decks[d], int(44100 * (1.0 + percent[d] / 100.0) + 0.5));
        engine.setEq(decks[d], 0, EqBand{125.0f, 18.0f, -6.0f});
        engine.setEq(decks[d], 1, EqBand{1000.0f, 18.0f, 3.0f});
        engine.setEq(decks[d], 2, EqBand{8000.0f, 18.0f, 6.0f});
        engine.play(decks[d]);
    }
    // Deck 0 fades to volume 0 over 60,000 ms, the whole render, so it stays in the mix for the
    // whole of the render.
    engine.setVolume(decks[0], 0.0, int(kSeconds * 1000));

    Times t;
    const double wall0 = wallClock(), cpu0 = processCpu();
    // Only this call is timed; building the engine and the decks above stays outside it. 60 s at
    // 48,000 frames a second is 2,880,000 frames.
    sink->renderFrames(int64_t(kSeconds * 48000));
    t.wall = wallClock() - wall0;
    t.cpu = processCpu() - cpu0;
    // A count above zero is printed as a warning, and the times are still returned.
    if (engine.underruns(decks[0]) + engine.underruns(decks[1]) != 0)
        std::fprintf(stderr, "underruns in an offline render\n");
    return t;
}

// SoundTouch alone stretching the same two songs, in the same block size.
Times bareSoundTouch() {
    Times t;
    const double wall0 = wallClock(), cpu0 = processCpu();
    const double tempo[2] = {1.08, 0.96};
    const PcmSignal* songs[2] = {g_songA, g_songB};
    // Input goes in blocks of 256 stereo frames (512 floats); output is drained up to 4096 frames
    // at a time.
    std::vector<float> in(256 * 2), out(4096 * 2);
    for (int d = 0; d < 2; ++d) {
        soundtouch::SoundTouch st;
        st.setChannels(2);
        st.setSampleRate(44100);
        st.setTempo(tempo[d]);
        // Output wanted per stream, counted at the songs' 44,100 Hz: 2,646,000 frames.
        const int64_t wanted = int64_t(kSeconds * 44100);
        int64_t produced = 0;
        // Stops once enough output has come or fewer than 256 frames remain; at tempo 1.08 about
        // 2,857,680 input frames are needed, well under the 3,307,500 frames of a 75 s song.
        for (int64_t pos = 0; produced < wanted && pos + 256 <= songs[d]->frames(); pos += 256) {
            for (int i = 0; i < 512; ++i)
                in[size_t(i)] = float(songs[d]->samples[size_t(pos * 2 + i)]) / 32768.0f;
            st.putSamples(in.data(), 256);
            // Each block's output is drained before the next block is put in; receiveSamples
            // returns frames, and 0 when nothing more is ready.
            for (uint n; (n = st.receiveSamples(out.data(), 4096)) > 0;)
                produced += n;
        }
    }
    t.wall = wallClock() - wall0;
    t.cpu = processCpu() - cpu0;
    return t;
}

void report(benchmark::State& state, const Times& sum) {
    // Uses the times summed over all iterations rather than kIsRate: 10 iterations of 60 s in 3 s
    // of process CPU give 200x.
    state.counters["xRealTimeCpu"] = kSeconds * double(state.iterations()) / sum.cpu;
    state.counters["xRealTimeWall"] = kSeconds * double(state.iterations()) / sum.wall;
}

void BM_TwoDecks(benchmark::State& state, Input input, Speed speed) {
    Times sum;
    // Each iteration builds a new engine and decks; the benchmark's own time includes that setup,
    // while sum holds only the timed render.
    for (auto _ : state) {
        const Times t = renderTwoDecks(input, speed);
        sum.wall += t.wall;
        sum.cpu += t.cpu;
    }
    report(state, sum);
}

void BM_BareSoundTouch(benchmark::State& state) {
    Times sum;
    for (auto _ : state) {
        const Times t = bareSoundTouch();
        sum.wall += t.wall;
        sum.cpu += t.cpu;
    }
    report(state, sum);
}

// Mixer and bare library run alternately so that both see the same load.
void summary() {
    constexpr int kRuns = 5;
    std::vector<double> pcm, mp3, rate, bare, ratio;
    for (int i = 0; i < kRuns; ++i) {
        // The PCM render and the bare run go back to back each round, so the ratio pairs two runs
        // under the same load; the MP3 and rate renders share the round but are not paired.
        const Times a = renderTwoDecks(Input::Pcm, Speed::Tempo);
        const Times b = bareSoundTouch();
        pcm.push_back(kSeconds / a.cpu);
        bare.push_back(kSeconds / b.cpu);
        // The ratio is taken per pair and its median reported, not the ratio of the two medians.
        ratio.push_back(a.cpu / b.cpu);
        mp3.push_back(kSeconds / renderTwoDecks(Input::Mp3, Speed::Tempo).cpu);
        rate.push_back(kSeconds / renderTwoDecks(Input::Pcm, Speed::Rate).cpu);
    }
    std::printf("\nSummary, %.0f s of output per run, median of %d runs, x real time on one core\n",
                kSeconds, kRuns);
    std::printf("  two decks, tempo +8 %% / -4 %%, 3-band EQ, decoded songs: %6.0fx\n",
                Median(pcm));
    std::printf("  the same, decoding MP3 files on the feeder threads:      %6.0fx\n", Median(mp3));
    std::printf("  two decks, rate +8 %% / -4 %% (resampler), 3-band EQ:     %6.0fx\n",
                Median(rate));
    std::printf("  bare SoundTouch, the same two streams stretched:        %6.0fx\n", Median(bare));
    std::printf("  mixer time / bare SoundTouch time:                       %6.2f\n",
                Median(ratio));
}

} // namespace

int main(int argc, char** argv) {
    const BenchStart start(argc, argv);
    const bool filtered = start.filtered;

    // These locals stay alive through the benchmarks and the summary, so the global pointers to
    // them remain valid.
    const PcmSignal songA = programme(kSongSeconds);
    const PcmSignal songB = mix(clickTrack(kSongSeconds, 124.0), noise(kSongSeconds, 0.05));
    g_songA = &songA;
    g_songB = &songB;
    QString error;
    g_mp3A = cachedFixture(
        "render-a", Encoding::Mp3, [&] { return songA; }, &error);
    // B is made only if A succeeded, and a failure in either leaves g_mp3B empty, so the one check
    // below covers both.
    if (!g_mp3A.isEmpty())
        g_mp3B = cachedFixture(
            "render-b", Encoding::Mp3, [&] { return songB; }, &error);
    if (g_mp3B.isEmpty()) {
        std::fprintf(stderr, "cannot make the MP3 files: %s\n", qPrintable(error));
        return 1;
    }

    benchmark::RegisterBenchmark("render/two-decks/tempo-eq/decoded", BM_TwoDecks, Input::Pcm,
                                 Speed::Tempo)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("render/two-decks/tempo-eq/mp3", BM_TwoDecks, Input::Mp3,
                                 Speed::Tempo)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("render/two-decks/rate-eq/decoded", BM_TwoDecks, Input::Pcm,
                                 Speed::Rate)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("bare/soundtouch/two-streams", BM_BareSoundTouch)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    if (!filtered)
        summary();
    benchmark::Shutdown();
    return 0;
}
