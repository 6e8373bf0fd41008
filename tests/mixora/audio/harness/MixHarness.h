// What the mixing tests share: a generated source with exact seeks, a sink
// that renders into memory on the test's thread, and a few measurements.
#pragma once

#include "AudioEngine.h"
#include "AudioSink.h"
#include "AudioSource.h"

#include <functional>
#include <memory>
#include <vector>

namespace MixHarness {

// A song computed sample by sample: `sample(frame, channel)`.
class GeneratedSource : public AudioSource {
public:
    using Generator = std::function<float(int64_t frame, int channel)>;
    GeneratedSource(int rate, int64_t frames, Generator generator);

    int sampleRate() const override { return m_rate; }
    int channels() const override { return 2; }
    int64_t lengthFrames() const override { return m_frames; }
    int64_t position() const override { return m_pos; }
    bool seek(int64_t frame) override;
    int64_t read(float* out, int64_t frames) override;
    QString formatName() const override { return QStringLiteral("TEST"); }
    int64_t bitRate() const override { return 0; }

private:
    int m_rate;
    int64_t m_frames;
    int64_t m_pos = 0;
    Generator m_generator;
};

std::unique_ptr<AudioSource> sine(int rate, double seconds, double hz, double amplitude = 0.5);
// Each sample tells its own frame: value = frame / 2^24 (left), negative on
// the right, so any gap, repeat or shift shows in the output exactly.
std::unique_ptr<AudioSource> ramp(int rate, int64_t frames);
inline float rampValue(int64_t frame) {
    return float(frame) / float(1 << 24);
}

// A sink rendering into memory on the caller's thread, in blocks.
class MemorySink : public AudioSink {
public:
    explicit MemorySink(int channels = 2, int latencyMs = 0, int blockFrames = 480);

    bool start(AudioRenderer* renderer) override;
    void stop() override { m_renderer = nullptr; }
    bool isRunning() const override { return m_renderer != nullptr; }
    int sampleRate() const override { return 48000; }
    int channels() const override { return m_channels; }
    int latencyMs() const override { return m_latencyMs; }
    int64_t framesRendered() const override { return m_frames; }
    QString lastError() const override { return {}; }

    // Renders `frames` more frames into output(), block by block; `between`
    // runs after every block (to deliver events, change things at a block).
    void render(int64_t frames, const std::function<void()>& between = {});
    const std::vector<float>& output() const { return m_output; }
    float at(int64_t frame, int channel) const {
        return m_output[size_t(frame * m_channels + channel)];
    }
    int64_t frames() const { return m_frames; }
    AudioRenderer* renderer() const { return m_renderer; }

private:
    int m_channels;
    int m_latencyMs;
    int m_blockFrames;
    AudioRenderer* m_renderer = nullptr;
    int64_t m_frames = 0;
    std::vector<float> m_output;
};

// An offline engine on a MemorySink, started. The sink stays owned by the engine.
struct OfflineRig {
    explicit OfflineRig(int channels = 2, int latencyMs = 0, int blockFrames = 480);
    MemorySink* sink;
    std::unique_ptr<AudioEngine> engine;
    // Renders and delivers due events after every block.
    void render(int64_t frames) {
        sink->render(frames, [this] { engine->deliverEvents(); });
    }
};

// One channel of an interleaved buffer, frames [from, to).
std::vector<float> channel(const std::vector<float>& interleaved, int channels, int which,
                           int64_t from = 0, int64_t to = -1);

// Frequency from interpolated upward zero crossings.
double frequency(const std::vector<float>& samples, int rate);
// Level of a sinusoid of `hz` in dB full scale (Goertzel over the whole buffer,
// Hann window).
double toneDb(const std::vector<float>& samples, int rate, double hz);
double rmsDb(const std::vector<float>& samples);
// Largest difference between neighbouring samples.
float largestStep(const std::vector<float>& samples);
// Frames where the absolute value first rises above `threshold` after at
// least `quietFrames` below it.
std::vector<int64_t> onsets(const std::vector<float>& samples, float threshold,
                            int64_t quietFrames);

} // namespace MixHarness
