#include "BpmDetect.h"

#include "AudioSource.h"

#include <algorithm>
#include <cmath>
#include <soundtouch/BPMDetect.h>
#include <vector>

namespace {

constexpr int kBlockFrames = 4096;
// The detector answers between 45 and 190 beats per minute; a faster reading
// of its answer is only taken inside the same bounds.
constexpr double kMaxBpm = 190.0;
// How far the comb looks ahead: four seconds of beats pin the period down to
// a small fraction of one envelope step.
constexpr double kCombSeconds = 4.0;
// A pulse m times faster is taken when it explains the onsets nearly as well
// as the detector's answer: a true subdivision scores about 1/m.
constexpr double kFasterPulseShare = 0.8;

// Onset strength at about 1 kHz: the rise of the RMS level from one
// millisecond to the next, rising edges only, with its mean removed.
class OnsetEnvelope {
public:
    explicit OnsetEnvelope(int sampleRate)
        : m_hop(std::max(1, int(std::lround(sampleRate / 1000.0)))),
          m_rate(double(sampleRate) / m_hop) {}

    double rate() const { return m_rate; }

    void add(const float* mono, int frames) {
        for (int i = 0; i < frames; ++i) {
            m_sum += double(mono[i]) * mono[i];
            if (++m_count == m_hop) {
                m_level.push_back(float(std::sqrt(m_sum / m_hop)));
                m_sum = 0;
                m_count = 0;
            }
        }
    }

    std::vector<float> onsets() const {
        std::vector<float> o(m_level.size(), 0.0f);
        for (size_t i = 1; i < m_level.size(); ++i)
            o[i] = std::max(0.0f, m_level[i] - m_level[i - 1]);
        double mean = 0;
        for (float v : o)
            mean += v;
        mean /= std::max<size_t>(1, o.size());
        for (float& v : o)
            v -= float(mean);
        return o;
    }

private:
    const int m_hop;
    const double m_rate;
    double m_sum = 0;
    int m_count = 0;
    std::vector<float> m_level;
};

// Autocorrelation of the onsets, each whole lag computed once when first
// needed, fractional lags interpolated.
class Autocorrelation {
public:
    explicit Autocorrelation(std::vector<float> onsets)
        : m_o(std::move(onsets)), m_cache(m_o.size(), 0.0), m_known(m_o.size(), false) {}

    size_t length() const { return m_o.size(); }

    double at(double lag) const {
        const auto l = size_t(lag);
        const double f = lag - double(l);
        return (1.0 - f) * whole(l) + f * whole(l + 1);
    }

private:
    double whole(size_t lag) const {
        if (lag >= m_o.size())
            return 0.0;
        if (!m_known[lag]) {
            double s = 0;
            const size_t n = m_o.size() - lag;
            for (size_t i = 0; i < n; ++i)
                s += double(m_o[i]) * m_o[i + lag];
            m_cache[lag] = s / double(n);
            m_known[lag] = true;
        }
        return m_cache[lag];
    }

    std::vector<float> m_o;
    mutable std::vector<double> m_cache;
    mutable std::vector<bool> m_known;
};

struct Comb {
    const Autocorrelation& ac;
    double envRate;
    double horizon; // envelope steps the comb may reach

    // How strongly the onsets repeat at every beat of `bpm` within the horizon.
    double score(double bpm) const {
        const double period = 60.0 * envRate / bpm;
        const int beats = std::max(1, int(horizon / period));
        double s = 0;
        for (int k = 1; k <= beats; ++k)
            s += ac.at(k * period);
        return s / beats;
    }

    // The best-scoring tempo within `share` of `bpm`: a coarse sweep, then a
    // ten times finer one around its best step.
    std::pair<double, double> sharpen(double bpm, double share) const {
        double best = bpm, bestScore = score(bpm);
        const double coarse = bpm * 0.0005;
        for (double t = bpm * (1.0 - share); t <= bpm * (1.0 + share); t += coarse) {
            const double s = score(t);
            if (s > bestScore) {
                bestScore = s;
                best = t;
            }
        }
        const double centre = best;
        for (double t = centre - coarse; t <= centre + coarse; t += coarse / 10.0) {
            const double s = score(t);
            if (s > bestScore) {
                bestScore = s;
                best = t;
            }
        }
        return {best, bestScore};
    }
};

// Checks the detector's answer against the onsets: first sharpened to the
// exact period, then replaced by a pulse three or two times faster when that
// fits as well. The detector itself already prefers a pulse two or four
// times faster when it sees one, but never looks at three, so a fast track
// can come out as a third of its tempo.
double refine(double detected, const OnsetEnvelope& envelope) {
    const Autocorrelation ac(envelope.onsets());
    const double horizon = std::min(kCombSeconds * envelope.rate(), double(ac.length()) / 2.0);
    // Too short a stretch to say more than the detector did.
    if (horizon < 2.0 * 60.0 * envelope.rate() / detected)
        return detected;
    const Comb comb{ac, envelope.rate(), horizon};
    const auto [bpm, score] = comb.sharpen(detected, 0.02);
    if (score <= 0)
        return detected;
    for (int m : {3, 2}) {
        if (bpm * m > kMaxBpm)
            continue;
        const auto [faster, fasterScore] = comb.sharpen(bpm * m, 0.005);
        if (fasterScore >= kFasterPulseShare * score)
            return faster;
    }
    return bpm;
}

} // namespace

BpmEstimate estimateBpm(AudioSource& source, double startSeconds, double endSeconds,
                        const BpmProgress& progress) {
    BpmEstimate result;
    const int rate = source.sampleRate();
    if (rate <= 0 || !(endSeconds > startSeconds))
        return result;
    const int64_t length = source.lengthFrames();
    const int64_t first = std::max<int64_t>(0, std::llround(std::max(0.0, startSeconds) * rate));
    const int64_t last = std::min<int64_t>(length, std::llround(endSeconds * rate));
    if (first >= last || !source.seek(first))
        return result;

    soundtouch::BPMDetect detector(1, rate);
    OnsetEnvelope envelope(rate);
    std::vector<float> stereo(size_t(kBlockFrames) * 2);
    std::vector<float> mono(kBlockFrames);
    const int64_t total = last - first;
    int64_t done = 0;
    int shown = -1;
    auto report = [&](int percent) {
        if (progress && percent != shown)
            progress(percent);
        shown = percent;
    };
    report(0);
    while (done < total) {
        const int64_t want = std::min<int64_t>(kBlockFrames, total - done);
        const int64_t got = source.read(stereo.data(), want);
        if (got <= 0)
            break;
        for (int64_t i = 0; i < got; ++i)
            mono[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
        detector.inputSamples(mono.data(), int(got));
        envelope.add(mono.data(), int(got));
        done += got;
        report(int(done * 100 / total));
    }
    const double detected = detector.getBpm();
    report(100);
    if (!(detected > 0))
        return result;
    result.detectorBpm = detected;
    result.bpm = refine(detected, envelope);
    return result;
}
