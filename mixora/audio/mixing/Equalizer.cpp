#include "Equalizer.h"

#include <algorithm>
#include <cmath>

Equalizer::Equalizer(int sampleRate) : m_rate(sampleRate) {}

void Equalizer::setBand(int index, const EqBand& target) {
    if (index < 0 || index >= kBands)
        return;
    Band& b = m_bands[index];
    EqBand t = target;
    // Keep the filter stable and meaningful: the centre must stay below Nyquist.
    t.centreHz = std::clamp(t.centreHz, 10.0f, 0.45f * float(m_rate));
    t.bandwidth = std::clamp(t.bandwidth, 0.1f, 60.0f);
    t.gainDb = std::clamp(t.gainDb, -60.0f, 60.0f);
    if (t == b.target)
        return;
    if (!b.active) {
        // An idle band starts from its new centre and width at 0 dB, so only
        // the gain glides in.
        b.current = t;
        b.current.gainDb = 0.0f;
    }
    b.from = b.current;
    b.target = t;
    b.glideLeft = kGlideFrames;
    b.active = true;
}

void Equalizer::clearHistory() {
    for (Band& b : m_bands) {
        b.z1[0] = b.z1[1] = b.z2[0] = b.z2[1] = 0.0f;
        if (b.glideLeft == 0 && b.target.gainDb == 0.0f)
            b.active = false;
    }
}

// Peaking filter of the well-known audio cookbook; the bandwidth is in octaves
// between the frequencies at half the gain in dB.
void Equalizer::computeCoefficients(Band& b) const {
    const double a = std::pow(10.0, b.current.gainDb / 40.0);
    const double w0 = 2.0 * M_PI * b.current.centreHz / m_rate;
    const double sinW = std::sin(w0);
    const double cosW = std::cos(w0);
    const double octaves = b.current.bandwidth / 12.0;
    const double alpha = sinW * std::sinh(std::log(2.0) / 2.0 * octaves * w0 / sinW);
    const double a0 = 1.0 + alpha / a;
    b.b0 = float((1.0 + alpha * a) / a0);
    b.b1 = float((-2.0 * cosW) / a0);
    b.b2 = float((1.0 - alpha * a) / a0);
    b.a1 = float((-2.0 * cosW) / a0);
    b.a2 = float((1.0 - alpha / a) / a0);
}

namespace {

// Runs N bands in series over both channels in one pass: the six filter
// chains are independent of each other within a frame, so the processor
// overlaps them instead of waiting on one chain at a time.
template <int N> void runBands(Equalizer::Coefficients* const* bands, float* s, int frames) {
    float b0[N], b1[N], b2[N], a1[N], a2[N], z1l[N], z2l[N], z1r[N], z2r[N];
    for (int k = 0; k < N; ++k) {
        const Equalizer::Coefficients& c = *bands[k];
        b0[k] = c.b0;
        b1[k] = c.b1;
        b2[k] = c.b2;
        a1[k] = c.a1;
        a2[k] = c.a2;
        z1l[k] = c.z1[0];
        z2l[k] = c.z2[0];
        z1r[k] = c.z1[1];
        z2r[k] = c.z2[1];
    }
    for (int i = 0; i < frames; ++i) {
        float l = s[2 * i];
        float r = s[2 * i + 1];
        for (int k = 0; k < N; ++k) {
            const float yl = b0[k] * l + z1l[k];
            const float yr = b0[k] * r + z1r[k];
            z1l[k] = b1[k] * l - a1[k] * yl + z2l[k];
            z1r[k] = b1[k] * r - a1[k] * yr + z2r[k];
            z2l[k] = b2[k] * l - a2[k] * yl;
            z2r[k] = b2[k] * r - a2[k] * yr;
            l = yl;
            r = yr;
        }
        s[2 * i] = l;
        s[2 * i + 1] = r;
    }
    // Flush denormals away so a silent tail costs nothing.
    auto flush = [](float v) { return std::abs(v) < 1e-20f ? 0.0f : v; };
    for (int k = 0; k < N; ++k) {
        Equalizer::Coefficients& c = *bands[k];
        c.z1[0] = flush(z1l[k]);
        c.z2[0] = flush(z2l[k]);
        c.z1[1] = flush(z1r[k]);
        c.z2[1] = flush(z2r[k]);
    }
}

} // namespace

void Equalizer::process(float* stereo, int frames) {
    Band* active[kBands];
    int count = 0;
    for (Band& b : m_bands)
        if (b.active)
            active[count++] = &b;
    if (count == 0)
        return;

    int done = 0;
    while (done < frames) {
        int chunk = frames - done;
        for (int k = 0; k < count; ++k)
            if (active[k]->glideLeft > 0)
                chunk = std::min({chunk, kUpdateFrames, active[k]->glideLeft});
        for (int k = 0; k < count; ++k) {
            Band& b = *active[k];
            if (b.glideLeft == 0)
                continue;
            b.glideLeft -= chunk;
            const float t = 1.0f - float(b.glideLeft) / kGlideFrames;
            b.current.gainDb = b.from.gainDb + t * (b.target.gainDb - b.from.gainDb);
            b.current.bandwidth = b.from.bandwidth + t * (b.target.bandwidth - b.from.bandwidth);
            b.current.centreHz = b.from.centreHz * std::pow(b.target.centreHz / b.from.centreHz, t);
            if (b.glideLeft == 0)
                b.current = b.target;
            computeCoefficients(b);
        }
        Coefficients* filters[kBands];
        for (int k = 0; k < count; ++k)
            filters[k] = active[k];
        if (count == 1)
            runBands<1>(filters, stereo + 2 * done, chunk);
        else if (count == 2)
            runBands<2>(filters, stereo + 2 * done, chunk);
        else
            runBands<3>(filters, stereo + 2 * done, chunk);
        done += chunk;
    }

    // At 0 dB the filter passes everything; once its memory has died away
    // the band can be skipped without a step in the output.
    for (int k = 0; k < count; ++k) {
        Band& b = *active[k];
        if (b.glideLeft == 0 && b.target.gainDb == 0.0f &&
            std::max({std::abs(b.z1[0]), std::abs(b.z1[1]), std::abs(b.z2[0]), std::abs(b.z2[1])}) <
                1e-6f)
            b.active = false;
    }
}
