// Output speed: the offline WAV output against plain file writes of the same
// bytes, the BPM count against SoundTouch's detector alone, and how closely
// the null output keeps to real time.
#include "AudioSource.h"
#include "BpmDetect.h"
#include "NullSink.h"
#include "OfflineSink.h"

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <soundtouch/BPMDetect.h>
#include <thread>
#include <vector>

namespace {

// The sample rate that the sine's phase step and the pacing check count in; the click source and
// the SoundTouch detector use 44100 of their own.
constexpr int kRate = 48000;

// A 440 Hz sine at half amplitude, with the same value on every channel; phase carries over
// between calls, so blocks rendered one after another join without a jump.
struct Sine : AudioRenderer {
    double phase = 0;
    void render(float* out, int n, int channels) override {
        for (int i = 0; i < n; ++i) {
            const float v = float(0.5 * std::sin(phase));
            phase += 2 * M_PI * 440.0 / kRate;
            for (int c = 0; c < channels; ++c)
                out[i * channels + c] = v;
        }
    }
};

// Ten seconds of stereo per iteration.
void BM_OfflineWav(benchmark::State& state) {
    QTemporaryDir dir;
    // The benchmark argument picks the sample format: 0 writes 32-bit float and 1 writes 16-bit
    // integers.
    const auto format = state.range(0) ? OfflineSink::Format::Int16 : OfflineSink::Format::Float32;
    Sine sine;
    for (auto _ : state) {
        OfflineSink sink(dir.filePath("bench.wav"), 2, format);
        sink.start(&sine);
        sink.renderFor(10000);
    }
    // kIsRate divides the audio seconds by the measured time, which is real time here because of
    // UseRealTime, so the counter reads as times real time.
    state.counters["x_realtime"] =
        benchmark::Counter(10.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OfflineWav)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"int16"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The same sine and the same bytes, written straight to a file: what the
// offline output costs on top.
void BM_RawWav(benchmark::State& state) {
    QTemporaryDir dir;
    Sine sine;
    std::vector<float> block(1024 * 2);
    for (auto _ : state) {
        QFile f(dir.filePath("raw.wav"));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // 44 zero bytes take the place of a WAV header; no real header is written.
        f.write(QByteArray(44, 0));
        // Ten seconds at kRate is 480,000 frames, which is not a multiple of 1024, so the loop
        // writes 469 blocks, or 480,256 frames, slightly past the ten seconds.
        for (int64_t done = 0; done < 10LL * kRate; done += 1024) {
            sine.render(block.data(), 1024, 2);
            f.write(reinterpret_cast<const char*>(block.data()), qint64(block.size() * 4));
        }
    }
    state.counters["x_realtime"] =
        benchmark::Counter(10.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RawWav)->UseRealTime()->Unit(benchmark::kMillisecond);

// An in-memory stereo source at 44100 Hz with a click on every beat: each click is a 4410-frame
// (0.1 s) 60 Hz sine burst fading by exp(-30 t), a steady pulse for the BPM count to find.
class ClickSource : public AudioSource {
public:
    ClickSource(double bpm, int seconds) : m_x(size_t(seconds) * 44100 * 2) {
        // Frames per beat, 60 × 44100 / 174 ≈ 15206.9 at 174 BPM; each beat is rounded from k ×
        // period, so rounding errors do not add up over the track.
        const double period = 60.0 * 44100 / bpm;
        for (int k = 0;; ++k) {
            const int64_t p = std::llround(k * period);
            // lengthFrames() already works here because m_x was sized in the initialiser list; a
            // burst that runs over the end is cut short by the inner loop's bound.
            if (p >= lengthFrames())
                break;
            for (int i = 0; i < 4410 && p + i < lengthFrames(); ++i) {
                const double t = i / 44100.0;
                m_x[2 * (p + i)] = m_x[2 * (p + i) + 1] =
                    float(0.7 * std::sin(2 * M_PI * 60 * t) * std::exp(-t * 30));
            }
        }
    }
    int sampleRate() const override { return 44100; }
    int channels() const override { return 2; }
    int64_t lengthFrames() const override { return int64_t(m_x.size() / 2); }
    int64_t position() const override { return m_pos; }
    bool seek(int64_t f) override {
        m_pos = std::min(f, lengthFrames());
        return true;
    }
    int64_t read(float* out, int64_t n) override {
        const int64_t k = std::min(n, lengthFrames() - m_pos);
        std::copy_n(m_x.begin() + m_pos * 2, k * 2, out);
        m_pos += k;
        return k;
    }
    QString formatName() const override { return QStringLiteral("RAW"); }
    int64_t bitRate() const override { return 0; }
    const std::vector<float>& samples() const { return m_x; }

private:
    std::vector<float> m_x;
    int64_t m_pos = 0;
};

// The count over the longest span (30 s to 210 s) of a 174 BPM track.
void BM_BpmCount(benchmark::State& state) {
    ClickSource source(174, 215);
    double bpm = 0;
    for (auto _ : state)
        bpm = detectBpm(source, 30, 210);
    state.counters["bpm"] = bpm;
    state.counters["x_realtime"] =
        benchmark::Counter(180.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BpmCount)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SoundTouchDetectorAlone(benchmark::State& state) {
    ClickSource source(174, 215);
    std::vector<float> mono(4096);
    double bpm = 0;
    for (auto _ : state) {
        soundtouch::BPMDetect d(1, 44100);
        const auto& x = source.samples();
        // The span in 4096-frame blocks: 180 × 44100 = 7,938,000 frames make 1937 full blocks and
        // a last one of 4048 frames, which the min below cuts to size.
        for (int64_t f = 30 * 44100; f < 210 * 44100; f += 4096) {
            const int n = int(std::min<int64_t>(4096, 210 * 44100 - f));
            for (int i = 0; i < n; ++i)
                mono[i] = 0.5f * (x[2 * (f + i)] + x[2 * (f + i) + 1]);
            d.inputSamples(mono.data(), n);
        }
        bpm = d.getBpm();
    }
    state.counters["bpm"] = bpm;
    state.counters["x_realtime"] =
        benchmark::Counter(180.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoundTouchDetectorAlone)->UseRealTime()->Unit(benchmark::kMillisecond);

// Two seconds of the null output: how late each render call comes against
// its ideal moment, and how far the frame count is from the time passed.
struct Lateness : AudioRenderer {
    std::chrono::steady_clock::time_point origin;
    int64_t frames = 0;
    double worstMs = 0, sumMs = 0;
    int calls = 0;
    // frames × 1000 / kRate is when the frames rendered so far were due, so now - ideal is how
    // late this call comes; a negative value means it came early.
    void render(float*, int n, int) override {
        frames += n;
        const double ideal = frames * 1000.0 / kRate;
        const double now =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - origin)
                .count();
        worstMs = std::max(worstMs, now - ideal);
        sumMs += now - ideal;
        ++calls;
    }
};

void BM_NullOutputPacing(benchmark::State& state) {
    for (auto _ : state) {
        NullSink sink(2, kRate, 5);
        Lateness l;
        l.origin = std::chrono::steady_clock::now();
        sink.start(&l);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double elapsed =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - l.origin)
                .count();
        sink.stop();
        state.counters["late_mean_ms"] = l.sumMs / std::max(1, l.calls);
        state.counters["late_max_ms"] = l.worstMs;
        // A positive value means fewer frames were rendered than the time allows: 2000 ms elapsed
        // with 95,000 frames rendered gives 2000 - 1979.2 = 20.8 ms behind.
        state.counters["behind_ms_at_end"] = elapsed - l.frames * 1000.0 / kRate;
    }
}
// A single iteration, since each one sleeps two real seconds and sets the counters anew.
BENCHMARK(BM_NullOutputPacing)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
