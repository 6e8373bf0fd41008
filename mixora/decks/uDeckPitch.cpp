/*
 * Turns the deck's control offsets, each in hundredths of a percent, into the pitch fraction, the
 * engine's percent and the texts, and works out intro-fitted tempos and the slider position for a
 * tempo match. A positive offset is slower, so every sum of offsets is negated.
 */
#include "uDeckPitch.h"

#include <algorithm>
#include <cmath>

double ParseBpm(const QString& text) {
    bool ok = false;
    const double bpm =
        QString(text).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok && bpm > 0 && std::isfinite(bpm) ? bpm : 0.0;
}

int RoundHalfUpInt(double value) {
    return int(std::floor(value + 0.5));
}

void DeckPitch::SetSlider(int position) {
    m_slider = std::clamp(position, kSliderMin, kSliderMax);
}

void DeckPitch::Step(bool faster, bool rightButton) {
    const int steps = rightButton ? 10 : 1;
    // A lower slider is faster: from 0, a right-button "faster" gives -10, that is 0.1 % faster.
    SetSlider(m_slider + (faster ? -steps : steps));
}

void DeckPitch::Bend(bool faster, bool rightButton) {
    const int size = rightButton ? kLargeBend : kSmallBend;
    m_bend = faster ? -size : size;
}

void DeckPitch::SetBendKnob(int position) {
    m_bend = -std::clamp(position, -kBendKnobLimit, kBendKnobLimit);
}

void DeckPitch::Jog(int units, int64_t nowMs) {
    // The first movement only sets the reference time, since no time counts as passed.
    const int64_t since = m_lastJogMs < 0 ? 0 : nowMs - m_lastJogMs;
    m_lastJogMs = nowMs;
    if (since > 0 && units != 0)
        m_jog = RoundHalfUpInt(2000.0 / (double(since) / units));
}

void DeckPitch::Reset() {
    m_slider = 0;
    m_bend = 0;
}

double DeckPitch::Fraction() const {
    // For example, a slider of 150 and no other offsets give -0.015.
    return -double(m_slider + m_bend + m_second + m_console) / 10000.0;
}

double DeckPitch::EnginePercent() const {
    return -double(m_slider + m_bend + m_second + m_console + m_jog) / 100.0;
}

QString DeckPitch::PitchText() const {
    return QString::number(Fraction() * 100.0, 'f', 2) + QLatin1Char('%');
}

QString DeckPitch::TempoText(double bpm, double fraction) {
    return bpm > 0 ? QString::number(bpm * (1.0 + fraction), 'f', 2) : QString();
}

int DeckPitch::GlideMs() const {
    // For example, a fraction of 0.08 gives 64000 ms.
    return std::abs(RoundHalfUpInt(Fraction() * 800000.0));
}

double IntroFittedBpm(double bpm, int introStart, int introEnd) {
    const int d = introEnd - introStart;
    if (bpm <= 0 || introStart < 0 || d <= 0)
        return bpm;
    // For example, 120 bpm over an intro of 7900 ms: 7900 / 500 = 15.8 rounds to 16 beats, giving
    // about 121.52.
    const int beats = RoundHalfUpInt(d / (60000.0 / bpm));
    return beats > 0 ? 60000.0 / d * beats : bpm;
}

bool MatchSlider(double p, double q, double limitPercent, int* slider) {
    if (p <= 0 || q <= 0)
        return false;
    const double high = std::max(p, q);
    const double low = std::min(p, q);
    // For example, 125 against 120: 125 / 120 × 10000 - 10000 = 416.67, which rounds to 417, so w
    // is 4.17 and the slider becomes 417, slower because p ≥ q.
    const int o = RoundHalfUpInt(high / low * 10000.0 - 10000.0);
    const double w = o / 100.0;
    if (w > limitPercent)
        return false;
    const int steps = RoundHalfUpInt(w * 100.0);
    *slider = p >= q ? steps : -steps;
    return true;
}
