// The three-band parametric equaliser of a voice: peaking biquads whose centre,
// bandwidth (semitones) and gain (dB) glide to new values, so turning a knob
// or hitting a kill switch never clicks.
#pragma once

#include <array>

struct EqBand {
    float centreHz = 1000.0f;
    float bandwidth = 12.0f; // semitones between the half-gain points
    float gainDb = 0.0f;
    bool operator==(const EqBand&) const = default;
};

class Equalizer {
public:
    static constexpr int kBands = 3;

    // One peaking filter (transposed direct form II) and its memory per channel.
    struct Coefficients {
        float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        float z1[2] = {0, 0};
        float z2[2] = {0, 0};
    };

    explicit Equalizer(int sampleRate = 48000);

    // Render thread. A new setting is reached over kGlideFrames.
    void setBand(int band, const EqBand& target);
    EqBand band(int band) const { return m_bands[band].target; }

    // Filters interleaved stereo in place.
    void process(float* stereo, int frames);

    // Forgets the filters' memory (after a jump in the audio).
    void clearHistory();

private:
    static constexpr int kGlideFrames = 960; // 20 ms at 48 kHz
    static constexpr int kUpdateFrames = 32; // coefficients are recomputed this often while gliding

    struct Band : Coefficients {
        EqBand current;
        EqBand target;
        EqBand from;
        int glideLeft = 0;
        bool active = false; // false while at 0 dB: the band is then skipped
    };

    void computeCoefficients(Band& b) const;

    int m_rate;
    std::array<Band, kBands> m_bands;
};
