// Variable-rate stereo resampling for one voice: a Kaiser-windowed sinc that is
// read at any fractional input position, so a rate may change on every frame.
//
// Quality: 48 taps, Kaiser beta 7 (about 70 dB stop band), 256 phases with
// linear interpolation between them; a pure tone keeps its residue (noise and
// distortion) below -80 dB. The cut-off sits at 0.91 of the lower of
// the two Nyquist frequencies (pass band flat to about 18 kHz for a 44.1 kHz
// song at 48 kHz); when reading faster than the output rate the cut-off is
// lowered with the step so nothing folds back.
#pragma once

#include <cstdint>
#include <vector>

class Resampler {
public:
    static constexpr int kHalf = 24;        // input frames used on each side of a position
    static constexpr int kTaps = 2 * kHalf; // the frames floor(t)-kHalf+1 .. floor(t)+kHalf
    static constexpr int kCapacity = 8192;  // input frames held at most
    static constexpr double kMaxStep = 4.0; // fastest reading, input frames per output frame

    Resampler();

    // Forgets all input. The next frame pushed has index 0; the frames before
    // it read as silence.
    void reset();

    int64_t inputBegin() const { return m_begin; }
    int64_t inputEnd() const { return m_begin + m_count; }
    int space() const { return kCapacity - m_count; }

    // Appends frames (interleaved stereo) at inputEnd(); at most space() frames.
    void push(const float* interleaved, int frames);
    void pushSilence(int frames);

    // Interleaved stereo samples at the given input positions. For every
    // position t: floor(t) - kHalf + 1 >= inputBegin() and floor(t) + kHalf < inputEnd().
    // `maxStep` is the largest distance between neighbouring positions; it
    // chooses the cut-off. A whole position at a step of at most 1 reads the
    // input sample itself, so playing at the song's own rate is bit-exact.
    void read(const double* positions, int count, double maxStep, float* out) const;

    // Drops input that no position at or after `t` needs.
    void discardBefore(double t);

    // The filter runs 8 lanes wide on processors with AVX2 and 4 wide
    // otherwise; this chooses (for comparing the two). Returns false when
    // the wide one was asked for but the processor lacks it.
    static bool useWideFilter(bool wide);

private:
    std::vector<float> m_left;
    std::vector<float> m_right;
    int64_t m_begin = 0; // input index of m_left[0]
    int m_count = 0;     // frames held
};
