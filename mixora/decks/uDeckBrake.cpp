/*
 * Slows a deck down like a turntable. Start sets a step equal to the song's rate divided by the
 * short or long divisor. Each timer tick then lowers the rate by that step and reports it through
 * OnRate. When one more step would fall below the step itself, the tick stops the timer and calls
 * OnStopped.
 */
#include "uDeckBrake.h"

#include "AudioClock.h"

DeckBrake::DeckBrake(AudioClock& clock)
    : m_timer(std::make_unique<ClockTimer>(clock, [this] { tick(); })) {}

DeckBrake::~DeckBrake() {
    m_timer->stop();
}

BrakeLight DeckBrake::Light() const {
    switch (m_mode) {
    case Short:
        return BrakeLight::Red;
    case Long:
        return BrakeLight::Yellow;
    default:
        return BrakeLight::Green;
    }
}

void DeckBrake::SetLengths(int shortBreak, int longBreak) {
    // A divisor of 0 would make a step without end; such a setting counts as the default.
    m_short = shortBreak > 0 ? shortBreak : kDefaultShort;
    m_long = longBreak > 0 ? longBreak : kDefaultLong;
}

void DeckBrake::Start(int currentRate, int baseRate) {
    if (!Armed() || baseRate <= 0)
        return;
    m_rate = currentRate;
    m_step = double(baseRate) / (m_mode == Short ? m_short : m_long);
    m_ticks = 0;
    m_timer->start(kTickMs);
}

void DeckBrake::Stop() {
    m_timer->stop();
}

bool DeckBrake::Running() const {
    return m_timer->isActive();
}

void DeckBrake::tick() {
    ++m_ticks;
    const double next = m_rate - m_step;
    // Example: base and current rate 44100 with the short divisor 100 give a step of 441. Ticks 1
    // to 99 report 43659 down to 441. Tick 100 would reach 0, so it stops, and Ticks() reads 100.
    if (next >= m_step) {
        m_rate = next;
        if (OnRate)
            OnRate(int(m_rate));
        return;
    }
    m_timer->stop();
    if (OnStopped)
        OnStopped();
}
