/*
 * Holds the three bands' knobs in tenths of a dB, clamped to ±150, with a kill flag and the knob
 * saved when each kill began. Band numbers outside 0..2 are ignored, or read as 0 and not killed.
 */
#include "uDeckEq.h"

#include "uDeckPitch.h"

#include <algorithm>

int DeckEq::Knob(int band) const {
    return valid(band) ? m_knobs[size_t(band)] : 0;
}

bool DeckEq::SetKnob(int band, int knob) {
    if (!valid(band))
        return false;
    m_knobs[size_t(band)] = std::clamp(knob, -kKnobLimit, kKnobLimit);
    return true;
}

bool DeckEq::Killed(int band) const {
    return valid(band) && m_killed[size_t(band)];
}

void DeckEq::ToggleKill(int band) {
    if (!valid(band))
        return;
    const size_t b = size_t(band);
    if (m_killed[b]) {
        m_killed[b] = false;
        // Un-killing restores the knob saved at kill time, which overwrites any SetKnob made while
        // the band was killed.
        m_knobs[b] = m_beforeKill[b];
    } else {
        m_killed[b] = true;
        m_beforeKill[b] = m_knobs[b];
        m_knobs[b] = -kKnobLimit;
    }
}

void DeckEq::Reset() {
    m_knobs.fill(0);
    m_killed.fill(false);
    m_beforeKill.fill(0);
}

bool DeckEq::KnobReleased() {
    if (!m_spring)
        return false;
    m_knobs.fill(0);
    return true;
}

int DeckEq::ConsoleKnob(int value) {
    // 255 reads as 168.75 tenths: beyond what a knob can be, so it stops at the end.
    return std::clamp(RoundHalfUpInt((value / 8.0 - 15.0) * 10.0), -kKnobLimit, kKnobLimit);
}
