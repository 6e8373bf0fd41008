/*
 * Builds stereo test sources from a per-sample function, captures an engine's output in memory,
 * and measures what was captured. GeneratedSource evaluates its generator for each frame and
 * channel, and sine and ramp wrap it with fixed formulas. MemorySink pulls fixed-size blocks from
 * the renderer passed to start() and appends them interleaved to one growing buffer. OfflineRig
 * hands such a sink to an offline AudioEngine and starts it. The free functions then take a
 * channel out of that buffer and measure its frequency, tone level, RMS level, jumps and onsets.
 */
#include "MixHarness.h"

#include <algorithm>
#include <cmath>

namespace MixHarness {

GeneratedSource::GeneratedSource(int rate, int64_t frames, Generator generator)
    : m_rate(rate), m_frames(frames), m_generator(std::move(generator)) {}

bool GeneratedSource::seek(int64_t frame) {
    // Seeks past either end stop at 0 or at the length, and the call always reports success; reads
    // after seeking to the end return 0 frames.
    m_pos = std::clamp<int64_t>(frame, 0, m_frames);
    return true;
}

int64_t GeneratedSource::read(float* out, int64_t frames) {
    // Only the frames that remain are produced: length 1000, position 900, 480 asked gives 100.
    // `out` is interleaved stereo, left then right, so it needs 2 * frames floats.
    const int64_t n = std::min(frames, m_frames - m_pos);
    for (int64_t i = 0; i < n; ++i) {
        out[2 * i] = m_generator(m_pos + i, 0);
        out[2 * i + 1] = m_generator(m_pos + i, 1);
    }
    m_pos += n;
    return n;
}

std::unique_ptr<AudioSource> sine(int rate, double seconds, double hz, double amplitude) {
    return std::make_unique<GeneratedSource>(
        rate, int64_t(std::llround(seconds * rate)), [=](int64_t f, int) {
            return float(amplitude * std::sin(2.0 * M_PI * hz * double(f) / rate));
        });
}

std::unique_ptr<AudioSource> ramp(int rate, int64_t frames) {
    return std::make_unique<GeneratedSource>(
        rate, frames, [](int64_t f, int c) { return c == 0 ? rampValue(f) : -rampValue(f); });
}

MemorySink::MemorySink(int channels, int latencyMs, int blockFrames)
    : m_channels(channels), m_latencyMs(latencyMs), m_blockFrames(blockFrames) {}

bool MemorySink::start(AudioRenderer* renderer) {
    m_renderer = renderer;
    return true;
}

void MemorySink::render(int64_t frames, const std::function<void()>& between) {
    while (frames > 0) {
        // Blocks of at most m_blockFrames: 1000 frames at 480 a block render as 480, 480 and 40.
        const int n = int(std::min<int64_t>(frames, m_blockFrames));
        const size_t at = m_output.size();
        // resize zero-fills, so with no renderer attached the block stays silent but is still
        // counted in m_frames.
        m_output.resize(at + size_t(n) * m_channels);
        if (m_renderer)
            m_renderer->render(m_output.data() + at, n, m_channels);
        m_frames += n;
        frames -= n;
        if (between)
            between();
    }
}

OfflineRig::OfflineRig(int channels, int latencyMs, int blockFrames) {
    auto owned = std::make_unique<MemorySink>(channels, latencyMs, blockFrames);
    // The raw pointer is taken before ownership moves into the engine and stays valid only while
    // the engine lives.
    sink = owned.get();
    AudioEngine::Options options;
    options.offline = true;
    engine = std::make_unique<AudioEngine>(std::move(owned), options);
    engine->start();
}

std::vector<float> channel(const std::vector<float>& interleaved, int channels, int which,
                           int64_t from, int64_t to) {
    const int64_t total = int64_t(interleaved.size()) / channels;
    // A negative `to`, or one past the end, means up to the last frame; a negative `from` starts
    // at frame 0.
    if (to < 0 || to > total)
        to = total;
    std::vector<float> out;
    for (int64_t f = std::max<int64_t>(from, 0); f < to; ++f)
        out.push_back(interleaved[size_t(f * channels + which)]);
    return out;
}

double frequency(const std::vector<float>& s, int rate) {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] < 0.0f && s[i] >= 0.0f) {
            // Linear interpolation finds where the signal crosses zero between samples: -0.2 then
            // 0.6 crosses at i - 1 + 0.25.
            const double t = double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]);
            if (first < 0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    // The span from the first to the last crossing holds crossings - 1 periods: 3 crossings at 10
    // and 110 samples at 48000 Hz give 2 * 48000 / 100 = 960 Hz.
    return (crossings - 1) * double(rate) / (last - first);
}

double toneDb(const std::vector<float>& s, int rate, double hz) {
    const size_t n = s.size();
    const double w = 2.0 * M_PI * hz / rate;
    double re = 0, im = 0, windowSum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n - 1));
        re += s[i] * hann * std::cos(w * double(i));
        im -= s[i] * hann * std::sin(w * double(i));
        windowSum += hann;
    }
    // Dividing by the window sum and doubling turns the bin into the sinusoid's amplitude, so
    // amplitude 0.5 reads about -6 dB. The floor gives -240 dB for silence.
    const double amplitude = 2.0 * std::sqrt(re * re + im * im) / windowSum;
    return 20.0 * std::log10(std::max(amplitude, 1e-12));
}

double rmsDb(const std::vector<float>& s) {
    double sum = 0;
    for (float v : s)
        sum += double(v) * v;
    // Mean square in decibels of power. An empty buffer divides by 1, so it reads as silence at
    // the -240 dB floor.
    return 10.0 * std::log10(std::max(sum / double(std::max<size_t>(s.size(), 1)), 1e-24));
}

float largestStep(const std::vector<float>& s) {
    float worst = 0.0f;
    for (size_t i = 1; i < s.size(); ++i)
        worst = std::max(worst, std::abs(s[i] - s[i - 1]));
    return worst;
}

std::vector<int64_t> onsets(const std::vector<float>& s, float threshold, int64_t quietFrames) {
    std::vector<int64_t> found;
    // Starting the count at quietFrames lets a loud first sample count as an onset. With
    // quietFrames 100, loud samples at 0 and 100 and quiet ones between give only frame 0.
    int64_t quiet = quietFrames;
    for (size_t i = 0; i < s.size(); ++i) {
        if (std::abs(s[i]) > threshold) {
            if (quiet >= quietFrames)
                found.push_back(int64_t(i));
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return found;
}

} // namespace MixHarness
