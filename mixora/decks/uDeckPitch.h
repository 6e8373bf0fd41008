// The pitch of a deck as its controls set it: the slider, the bend buttons and knob, the DJ
// console's fader and second offset and the jog wheel, each an offset in hundredths of a
// percent, and what follows from them (the pitch and tempo texts, the glide back to 0, the
// tempo match). Numbers only: the deck puts the result on its engine.
#pragma once

#include <QString>
#include <cstdint>

// Tempo texts as the library stores them: a point or a comma as the decimal separator,
// whatever the locale. 0 when the text holds no tempo above 0.
double ParseBpm(const QString& text);
// Rounding half up, as every pitch and tempo figure of the deck rounds.
int RoundHalfUpInt(double value);

class DeckPitch {
public:
    static constexpr int kSliderMin = -800; // +8 %
    static constexpr int kSliderMax = 800;  // -8 %
    static constexpr int kBendKnobLimit = 200;
    static constexpr int kSmallBend = 50;  // 0.5 %
    static constexpr int kLargeBend = 200; // 2 %
    static constexpr int kJogSlideMs = 250;
    static constexpr int kJogQuietMs = 249; // no movement for longer: the jog offset returns to 0
    static constexpr int kConsoleCentre = 128;

    int Slider() const { return m_slider; }
    void SetSlider(int position);
    // "+" and "-": one step (0.01 %) with the left button, ten with the right.
    void Step(bool faster, bool rightButton);
    int BendOffset() const { return m_bend; }
    // The bend buttons while held: 0.5 % (left) or 2 % (right) faster or slower.
    void Bend(bool faster, bool rightButton);
    void ReleaseBend() { m_bend = 0; }
    // The "Bend" knob (-200..200): an offset of minus its position.
    void SetBendKnob(int position);
    // The console's pitch fader (0..255 around 128) and its second offset.
    void SetConsoleFader(int value) { m_console = kConsoleCentre - value; }
    int ConsoleOffset() const { return m_console; }
    void SetSecondOffset(int offset) { m_second = offset; }
    int SecondOffset() const { return m_second; }
    int JogOffset() const { return m_jog; }
    // A jog movement of `units` at `nowMs`: the offset becomes 2000 / (ms since the last
    // movement / units); when no time passed it stays as it was.
    void Jog(int units, int64_t nowMs);
    void ClearJog() { m_jog = 0; }
    // "0": slider and bend back to 0.
    void Reset();

    // The pitch as a fraction (0.08 for +8 %), without the jog's passing offset.
    double Fraction() const;
    // What the engine plays, in percent: the fraction with the jog offset.
    double EnginePercent() const;
    // "-1.50%": the fraction in percent, two decimals, a point.
    QString PitchText() const;
    // The tempo at this pitch: bpm × (1 + fraction), two decimals; empty without a tempo.
    static QString TempoText(double bpm, double fraction);
    // The glide of a right click on "0": |round(fraction × 800000)| ms (8 % in 64 s).
    int GlideMs() const;

private:
    int m_slider = 0;
    int m_bend = 0;
    int m_second = 0;
    int m_console = 0;
    int m_jog = 0;
    int64_t m_lastJogMs = -1;
};

// The tempo of a song fitted to its intro: 60000 / d × round(d / (60000 / bpm)), d the
// intro's length; the plain tempo when the intro has no length.
double IntroFittedBpm(double bpm, int introStart, int introEnd);

// The slider position that brings tempo `p` to `q` (q with the other deck's pitch already
// applied): round(max / min × 10000 - 10000) steps, slower when p ≥ q. False (and nothing
// set) when either tempo is 0 or the change is more than `limitPercent`.
bool MatchSlider(double p, double q, double limitPercent, int* slider);
