// The deck's three-band equaliser as its knobs and kill switches set it: knob values in
// tenths of a dB (-150..150), a kill that drops its band to -15 dB and remembers the knob,
// the spring-loaded mode and the DJ console's band values.
#pragma once

#include <array>

class DeckEq {
public:
    static constexpr int kBands = 3; // bass, mid, high
    static constexpr int kKnobLimit = 150;
    static constexpr float kCentres[kBands] = {125.0f, 1000.0f, 8000.0f};
    static constexpr float kBandwidth = 18.0f; // semitones

    int Knob(int band) const;
    // A knob change; false for a band that is not there.
    bool SetKnob(int band, int knob);
    float GainDb(int band) const { return Knob(band) / 10.0f; }
    bool Killed(int band) const;
    // Kill: the band to -15 dB, the knob remembered; again: the knob as it was.
    void ToggleKill(int band);
    // "R": knobs to 0 and every kill off.
    void Reset();
    // "S": the knobs jump back to 0 when the mouse lets go of one.
    bool Spring() const { return m_spring; }
    void SetSpring(bool on) { m_spring = on; }
    // A release of a knob's mouse button: true when the knobs went back to 0.
    bool KnobReleased();
    // The console's band value (0..255): (value / 8 - 15) × 10, kept within the knob's range.
    static int ConsoleKnob(int value);

private:
    static bool valid(int band) { return band >= 0 && band < kBands; }
    std::array<int, kBands> m_knobs{};
    std::array<bool, kBands> m_killed{};
    std::array<int, kBands> m_beforeKill{};
    bool m_spring = false;
};
