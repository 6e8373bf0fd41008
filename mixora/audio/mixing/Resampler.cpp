#include "Resampler.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

constexpr int kPhases = 256;
constexpr double kBeta = 7.0;
constexpr double kCutoff = 0.91;
// Steps at which a lower cut-off takes over; reading at step s uses the first
// table whose step is at least s, so its cut-off is at or below 0.91 / s.
constexpr std::array<double, 11> kTableSteps = {
    1.0, 1.1, 1.2, 1.3, 1.4, 1.5, 1.75, 2.0, 2.5, 3.0, Resampler::kMaxStep};

double besselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

struct KernelTables {
    // tables[c][phase * kTaps + tap], phases 0..kPhases inclusive so that the
    // interpolation of the last phase has a neighbour.
    std::vector<std::vector<float>> tables;

    KernelTables() {
        const double i0Beta = besselI0(kBeta);
        for (double step : kTableSteps) {
            const double fc = kCutoff / step;
            std::vector<float> table(size_t(kPhases + 1) * Resampler::kTaps);
            for (int p = 0; p <= kPhases; ++p) {
                const double frac = double(p) / kPhases;
                double row[Resampler::kTaps];
                double sum = 0;
                for (int j = 0; j < Resampler::kTaps; ++j) {
                    // Tap j weighs input frame floor(t) - kHalf + 1 + j.
                    const double x = double(j - Resampler::kHalf + 1) - frac;
                    const double r = x / Resampler::kHalf;
                    const double window =
                        r * r < 1.0 ? besselI0(kBeta * std::sqrt(1.0 - r * r)) / i0Beta : 0.0;
                    const double arg = M_PI * fc * x;
                    const double sinc = std::abs(arg) < 1e-12 ? 1.0 : std::sin(arg) / arg;
                    row[j] = fc * sinc * window;
                    sum += row[j];
                }
                // Unity gain at DC for every phase, so a slowly varying signal
                // keeps its level whatever the fraction.
                for (int j = 0; j < Resampler::kTaps; ++j)
                    table[size_t(p) * Resampler::kTaps + j] = float(row[j] / sum);
            }
            tables.push_back(std::move(table));
        }
    }
};

const KernelTables& kernels() {
    static const KernelTables k;
    return k;
}

typedef float v4sf __attribute__((vector_size(16)));
typedef float v8sf __attribute__((vector_size(32)));

inline v4sf load4(const float* p) {
    v4sf v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

__attribute__((target("avx2"))) inline v8sf load8(const float* p) {
    v8sf v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// One output frame: the kernel rows either side of the phase, blended, over
// the input frames around the position. Written once with 4 lanes (any x86-64)
// and once with 8 lanes for processors with AVX2, chosen at run time.
struct Tap {
    const float* row0;
    const float* row1;
    float blend;
    const float* left;
    const float* right;
};

void filterSse(const Tap* taps, int count, float* out) {
    for (int i = 0; i < count; ++i) {
        const Tap& t = taps[i];
        v4sf accL = {0, 0, 0, 0};
        v4sf accR = {0, 0, 0, 0};
        for (int j = 0; j < Resampler::kTaps; j += 4) {
            const v4sf c0 = load4(t.row0 + j);
            const v4sf c = c0 + t.blend * (load4(t.row1 + j) - c0);
            accL += c * load4(t.left + j);
            accR += c * load4(t.right + j);
        }
        out[2 * i] = (accL[0] + accL[1]) + (accL[2] + accL[3]);
        out[2 * i + 1] = (accR[0] + accR[1]) + (accR[2] + accR[3]);
    }
}

__attribute__((target("avx2"))) void filterAvx2(const Tap* taps, int count, float* out) {
    for (int i = 0; i < count; ++i) {
        const Tap& t = taps[i];
        v8sf accL = {0, 0, 0, 0, 0, 0, 0, 0};
        v8sf accR = {0, 0, 0, 0, 0, 0, 0, 0};
        for (int j = 0; j < Resampler::kTaps; j += 8) {
            const v8sf c0 = load8(t.row0 + j);
            const v8sf c = c0 + t.blend * (load8(t.row1 + j) - c0);
            accL += c * load8(t.left + j);
            accR += c * load8(t.right + j);
        }
        out[2 * i] = ((accL[0] + accL[4]) + (accL[1] + accL[5])) +
                     ((accL[2] + accL[6]) + (accL[3] + accL[7]));
        out[2 * i + 1] = ((accR[0] + accR[4]) + (accR[1] + accR[5])) +
                         ((accR[2] + accR[6]) + (accR[3] + accR[7]));
    }
}

using FilterFn = void (*)(const Tap*, int, float*);

bool haveAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

std::atomic<FilterFn> g_filter{haveAvx2() ? filterAvx2 : filterSse};

} // namespace

Resampler::Resampler() : m_left(kCapacity), m_right(kCapacity) {
    kernels();
    reset();
}

void Resampler::reset() {
    m_begin = -kHalf;
    m_count = kHalf;
    std::fill(m_left.begin(), m_left.begin() + kHalf, 0.0f);
    std::fill(m_right.begin(), m_right.begin() + kHalf, 0.0f);
}

void Resampler::push(const float* interleaved, int frames) {
    frames = std::min(frames, space());
    float* l = m_left.data() + m_count;
    float* r = m_right.data() + m_count;
    for (int i = 0; i < frames; ++i) {
        l[i] = interleaved[2 * i];
        r[i] = interleaved[2 * i + 1];
    }
    m_count += frames;
}

void Resampler::pushSilence(int frames) {
    frames = std::min(frames, space());
    std::fill(m_left.begin() + m_count, m_left.begin() + m_count + frames, 0.0f);
    std::fill(m_right.begin() + m_count, m_right.begin() + m_count + frames, 0.0f);
    m_count += frames;
}

void Resampler::read(const double* positions, int count, double maxStep, float* out) const {
    size_t table = 0;
    while (table + 1 < kTableSteps.size() && kTableSteps[table] < maxStep)
        ++table;
    const float* kernel = kernels().tables[table].data();
    const bool exactAtWhole = maxStep <= 1.0;
    const float* left = m_left.data();
    const float* right = m_right.data();
    const FilterFn filter = g_filter.load(std::memory_order_relaxed);

    // Work out where each frame reads, then filter runs of frames in one go.
    constexpr int kRun = 64;
    Tap taps[kRun];
    int pending = 0;
    float* pendingOut = out;
    for (int i = 0; i < count; ++i) {
        const double t = positions[i];
        const double whole = std::floor(t);
        const double frac = t - whole;
        const int64_t offset = int64_t(whole) - m_begin;
        if (frac == 0.0 && exactAtWhole) {
            filter(taps, pending, pendingOut);
            pending = 0;
            out[2 * i] = left[offset];
            out[2 * i + 1] = right[offset];
            pendingOut = out + 2 * (i + 1);
            continue;
        }
        const double phase = frac * kPhases;
        const int p = std::min(int(phase), kPhases - 1);
        Tap& tap = taps[pending++];
        tap.row0 = kernel + size_t(p) * kTaps;
        tap.row1 = tap.row0 + kTaps;
        tap.blend = float(phase - p);
        tap.left = left + (offset - kHalf + 1);
        tap.right = right + (offset - kHalf + 1);
        if (pending == kRun) {
            filter(taps, pending, pendingOut);
            pending = 0;
            pendingOut = out + 2 * (i + 1);
        }
    }
    filter(taps, pending, pendingOut);
}

bool Resampler::useWideFilter(bool wide) {
    const bool available = haveAvx2();
    g_filter.store(wide && available ? filterAvx2 : filterSse);
    return !wide || available;
}

void Resampler::discardBefore(double t) {
    const int64_t keepFrom = int64_t(std::floor(t)) - kHalf;
    const int64_t drop = std::clamp<int64_t>(keepFrom - m_begin, 0, m_count);
    // Moving the kept frames to the front is cheap next to the filtering; do
    // it only once a good part of the buffer is spent.
    if (drop < kCapacity / 4 && space() > kCapacity / 2)
        return;
    const int keep = m_count - int(drop);
    std::memmove(m_left.data(), m_left.data() + drop, size_t(keep) * sizeof(float));
    std::memmove(m_right.data(), m_right.data() + drop, size_t(keep) * sizeof(float));
    m_begin += drop;
    m_count = keep;
}
