// Keeps what a decoder delivers fit for mixing: a damaged float file can hold
// NaN, infinities or values near the float limit, and one of those reaching a
// shared mix bus, a filter's state or a level meter would silence or distort
// everything else that plays there.
#pragma once

#include <cmath>
#include <cstdint>

// The loudest sample passed on: +18 dB over full scale leaves room for the
// overshoot of lossy decoders and for float files mastered hot.
constexpr float kMaxSampleValue = 8.0f;

// Not-a-number and infinities become silence, anything louder than
// kMaxSampleValue is clipped to it. Returns how many samples it changed.
inline int64_t guardSamples(float* samples, int64_t count) {
    int64_t changed = 0;
    for (int64_t i = 0; i < count; ++i) {
        const float v = samples[i];
        if (v >= -kMaxSampleValue && v <= kMaxSampleValue)
            continue; // the common case; false for NaN
        samples[i] = !std::isfinite(v) ? 0.0f : (v > 0.0f ? kMaxSampleValue : -kMaxSampleValue);
        ++changed;
    }
    return changed;
}
