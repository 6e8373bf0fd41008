// Test audio made at test time: signals of a known structure (silence, tones,
// a click track, a fade, a known onset), written as 16-bit WAV and encoded with
// the command-line encoders the set-up script installs.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace AudioFixtures {

// Interleaved 16-bit samples with their rate and channel count.
struct PcmSignal {
    int sampleRate = 44100;
    int channels = 2;
    std::vector<int16_t> samples;

    int64_t frames() const { return channels > 0 ? int64_t(samples.size()) / channels : 0; }
    int16_t at(int64_t frame, int channel) const {
        return samples[size_t(frame * channels + channel)];
    }
    // Appends another signal of the same rate and channel count.
    PcmSignal& append(const PcmSignal& other);
};

PcmSignal silence(double seconds, int sampleRate = 44100, int channels = 2);

// A sine at `amplitude` (0..1 of full scale), starting at phase 0.
PcmSignal tone(double seconds, double hz, double amplitude = 0.5, int sampleRate = 44100,
               int channels = 2);

// A sine whose amplitude moves in a straight line from `from` to `to`.
PcmSignal fade(double seconds, double hz, double from, double to, int sampleRate = 44100,
               int channels = 2);

// A 10 ms decaying 1 kHz burst at every beat, the first at frame 0, silence between.
PcmSignal clickTrack(double seconds, double bpm, double amplitude = 0.8, int sampleRate = 44100,
                     int channels = 2);

// White noise from a fixed seed: the same samples on every run.
PcmSignal noise(double seconds, double amplitude, uint32_t seed = 1, int sampleRate = 44100,
                int channels = 2);

// Silence, then a tone: the first sound starts at exactly `silenceSeconds`.
PcmSignal onsetTone(double silenceSeconds, double toneSeconds, double hz = 440.0,
                    double amplitude = 0.5, int sampleRate = 44100, int channels = 2);

// Something like music for codec tests: 1.5 s of silence, then a chord that
// changes every two seconds (different notes left and right), clicks at 120 BPM
// and a little noise, so that any stretch of it differs from any other.
PcmSignal programme(double seconds, int sampleRate = 44100, int channels = 2);

// Sample-wise sum of two signals of the same format, clipped; the shorter is
// padded with silence.
PcmSignal mix(const PcmSignal& a, const PcmSignal& b);

QByteArray wavBytes(const PcmSignal& signal);

// Bytes from a fixed seed, the same on every run: garbage to damage files with
// (read as floats they hold NaN, infinities and huge values among ordinary ones).
QByteArray seededBytes(int count, uint32_t seed);
bool writeWav(const QString& path, const PcmSignal& signal, QString* error = nullptr);

// M4a, Mp4 and Aac (raw ADTS) use FFmpeg's AAC encoder with its defaults;
// M4aPlain turns off its perceptual noise substitution, whose decoded noise
// depends on everything decoded before and so differs after a seek.
enum class Encoding { Wav, Mp3, Mp2, Wma, Ogg, Mpc, M4a, M4aPlain, Mp4, Aac };

// The file extension of an encoding, without the dot ("mp3", "m4a", ...).
QString extensionOf(Encoding encoding);

// Encodes `signal` into `path` with the matching encoder (lame, oggenc, mpcenc,
// ffmpeg), run with an argument list. Returns false and the reason on failure.
bool encode(const PcmSignal& signal, Encoding encoding, const QString& path,
            QString* error = nullptr);

// The folder holding this test program's fixture files: made on first use,
// removed when the program ends.
QString fixtureFolder();

// The fixture `name`.<extension>: made from `make()` the first time it is
// asked for in this program run, then reused. Empty (and the reason) on failure.
QString cachedFixture(const QString& name, Encoding encoding,
                      const std::function<PcmSignal()>& make, QString* error = nullptr);

} // namespace AudioFixtures
