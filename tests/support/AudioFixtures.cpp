/*
 * Builds 16-bit PCM test signals from closed-form generators, writes them as WAV, and makes
 * compressed files by running external encoders on a temporary WAV. Every signal maker goes
 * through generate, and mix and append combine the results. cachedFixture keeps encoded files in
 * one temporary folder per program run and, under a mutex, returns the stored path when a name and
 * extension were already made.
 */
#include "AudioFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace AudioFixtures {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Scales by 32767, so +1.0 and -1.0 map to ±32767; values beyond full scale, as sums can give, are
// clamped: 1.2 gives 39320, then 32767.
int16_t toSample(double value) {
    return int16_t(std::clamp(std::lround(value * 32767.0), -32768L, 32767L));
}

int64_t framesFor(double seconds, int sampleRate) {
    return std::llround(seconds * sampleRate);
}

// Calls sampleAt once per frame and channel in interleaved order, so stateful generators such as
// noise advance once for every sample of every channel.
template <typename F> PcmSignal generate(double seconds, int sampleRate, int channels, F sampleAt) {
    PcmSignal s;
    s.sampleRate = sampleRate;
    s.channels = channels;
    const int64_t frames = framesFor(seconds, sampleRate);
    s.samples.resize(size_t(frames * channels));
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            s.samples[size_t(f * channels + c)] = sampleAt(f, c);
    return s;
}

// The program is looked up on PATH first, so a missing tool is reported by name; a run over 300000
// ms is killed and reaped, and a non-zero exit reports the merged output.
bool run(const QString& program, const QStringList& args, QString* error) {
    const QString exe = QStandardPaths::findExecutable(program);
    if (exe.isEmpty()) {
        if (error)
            *error = program + " is not installed";
        return false;
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(exe, args);
    if (!p.waitForStarted() || !p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
        if (error)
            *error = program + " did not finish";
        return false;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = program + " failed: " + QString::fromLocal8Bit(p.readAll()).trimmed();
        return false;
    }
    return true;
}

// -nostdin keeps ffmpeg off the terminal, -y overwrites an existing output, and -map_metadata -1
// drops metadata copied from the input.
QStringList ffmpegArgs(const QString& in, const QStringList& codec, const QString& out) {
    return QStringList{"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", in} + codec +
           QStringList{"-map_metadata", "-1", out};
}

} // namespace

// Only the samples are concatenated; this signal's rate and channel count are kept, so other must
// match them.
PcmSignal& PcmSignal::append(const PcmSignal& other) {
    samples.insert(samples.end(), other.samples.begin(), other.samples.end());
    return *this;
}

PcmSignal silence(double seconds, int sampleRate, int channels) {
    return generate(seconds, sampleRate, channels, [](int64_t, int) { return int16_t(0); });
}

PcmSignal tone(double seconds, double hz, double amplitude, int sampleRate, int channels) {
    return generate(seconds, sampleRate, channels, [&](int64_t f, int) {
        return toSample(amplitude * std::sin(kTwoPi * hz * double(f) / sampleRate));
    });
}

PcmSignal fade(double seconds, double hz, double from, double to, int sampleRate, int channels) {
    // At least one frame in the divisor avoids dividing by zero at zero length; the level only
    // approaches `to`: from 1 to 0 over 44100 frames, the last frame sits at 1/44100.
    const double frames = double(std::max<int64_t>(framesFor(seconds, sampleRate), 1));
    return generate(seconds, sampleRate, channels, [&](int64_t f, int) {
        const double level = from + (to - from) * double(f) / frames;
        return toSample(level * std::sin(kTwoPi * hz * double(f) / sampleRate));
    });
}

PcmSignal clickTrack(double seconds, double bpm, double amplitude, int sampleRate, int channels) {
    // A beat can be a fractional number of frames: 120 BPM at 44100 Hz is 22050, while 130 BPM is
    // about 20353.85; each click lasts 441 frames at 44100 Hz.
    const double beat = 60.0 * sampleRate / bpm;
    const int64_t clickFrames = sampleRate / 100;
    return generate(seconds, sampleRate, channels, [&](int64_t f, int) {
        const int64_t n = int64_t(std::floor(double(f) / beat));
        // A click starts at the first whole frame at or after its beat time: with a 22050.5-frame
        // beat, frame 22050 is 22050 past beat 0 and silent, and frame 22051 is offset 0 of beat
        // 1.
        const int64_t into = f - int64_t(std::ceil(double(n) * beat));
        if (into < 0 || into >= clickFrames)
            return int16_t(0);
        const double decay = 1.0 - double(into) / double(clickFrames);
        return toSample(amplitude * decay * std::sin(kTwoPi * 1000.0 * double(into) / sampleRate));
    });
}

PcmSignal noise(double seconds, double amplitude, uint32_t seed, int sampleRate, int channels) {
    // A zero seed is replaced by 1 because xorshift keeps a zero state at zero forever.
    uint32_t state = seed ? seed : 1;
    return generate(seconds, sampleRate, channels, [&](int64_t, int) {
        // xorshift32: the same sequence everywhere.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Dividing by 2^31 and subtracting 1 spreads the 32-bit state over -1 to just under 1
        // before scaling.
        return toSample(amplitude * (double(state) / 2147483648.0 - 1.0));
    });
}

PcmSignal onsetTone(double silenceSeconds, double toneSeconds, double hz, double amplitude,
                    int sampleRate, int channels) {
    return silence(silenceSeconds, sampleRate, channels)
        .append(tone(toneSeconds, hz, amplitude, sampleRate, channels));
}

PcmSignal programme(double seconds, int sampleRate, int channels) {
    static const double notes[] = {220.0, 246.94, 261.63, 293.66, 329.63, 349.23, 392.0};
    // Without the leading 1.5 s, a length of 1.5 s or less leaves an empty body, so the result is
    // 1.5 s of silence.
    const double body = std::max(seconds - 1.5, 0.0);
    PcmSignal chords = generate(body, sampleRate, channels, [&](int64_t f, int c) {
        const double t = double(f) / sampleRate;
        const int section = int(t / 2.0);
        double v = 0.0;
        for (int k = 0; k < 3; ++k) {
            // Each of three voices picks a note by section, voice and channel, an octave up when
            // k+c is odd: in section 0 the left plays 220, 523.26 and 329.63 Hz, the right 493.88,
            // 293.66 and 698.46 Hz.
            const double hz = notes[(section * 3 + k * 2 + c) % 7] * (1 + (k + c) % 2);
            v += 0.15 * std::sin(kTwoPi * hz * t);
        }
        return toSample(v);
    });
    // Chord peaks up to 0.45, clicks of 0.4 and noise of 0.03 stay under full scale, and mix still
    // clamps each sum.
    PcmSignal busy = mix(mix(chords, clickTrack(body, 120.0, 0.4, sampleRate, channels)),
                         noise(body, 0.03, 7, sampleRate, channels));
    return silence(1.5, sampleRate, channels).append(busy);
}

PcmSignal mix(const PcmSignal& a, const PcmSignal& b) {
    // The copy starts from the longer signal, a on a tie, so its tail past the shorter one stays
    // unchanged and its rate and channels become the result's.
    PcmSignal out = a.samples.size() >= b.samples.size() ? a : b;
    const PcmSignal& other = a.samples.size() >= b.samples.size() ? b : a;
    for (size_t i = 0; i < other.samples.size(); ++i)
        out.samples[i] =
            int16_t(std::clamp(int(out.samples[i]) + int(other.samples[i]), -32768, 32767));
    return out;
}

QByteArray seededBytes(int count, uint32_t seed) {
    QByteArray out(count, '\0');
    uint32_t state = seed;
    for (char& c : out) {
        // A linear congruential step; the top byte is taken because the low bits of such a
        // generator repeat with short periods.
        state = state * 1664525u + 1013904223u;
        c = char(state >> 24);
    }
    return out;
}

// One second of stereo at 44100 Hz gives 88200 samples, 176400 data bytes, a RIFF size of 176436,
// a byte rate of 176400 and a block align of 4.
QByteArray wavBytes(const PcmSignal& s) {
    const quint32 dataBytes = quint32(s.samples.size() * 2);
    QByteArray out;
    out.reserve(int(44 + dataBytes));
    const auto u32 = [&](quint32 v) {
        const quint32 le = qToLittleEndian(v);
        out.append(reinterpret_cast<const char*>(&le), 4);
    };
    const auto u16 = [&](quint16 v) {
        const quint16 le = qToLittleEndian(v);
        out.append(reinterpret_cast<const char*>(&le), 2);
    };
    out.append("RIFF");
    u32(36 + dataBytes);
    out.append("WAVEfmt ");
    u32(16);
    u16(1); // PCM
    u16(quint16(s.channels));
    u32(quint32(s.sampleRate));
    u32(quint32(s.sampleRate * s.channels * 2));
    u16(quint16(s.channels * 2));
    u16(16);
    out.append("data");
    u32(dataBytes);
    for (int16_t v : s.samples)
        u16(quint16(v));
    return out;
}

bool writeWav(const QString& path, const PcmSignal& signal, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(wavBytes(signal)) < 0) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

QString extensionOf(Encoding encoding) {
    switch (encoding) {
    case Encoding::Wav:
        return "wav";
    case Encoding::Mp3:
        return "mp3";
    case Encoding::Mp2:
        return "mp2";
    case Encoding::Wma:
        return "wma";
    case Encoding::Ogg:
        return "ogg";
    case Encoding::Mpc:
        return "mpc";
    case Encoding::M4a:
    case Encoding::M4aPlain:
        return "m4a";
    case Encoding::Mp4:
        return "mp4";
    case Encoding::Aac:
        return "aac";
    }
    return {};
}

bool encode(const PcmSignal& signal, Encoding encoding, const QString& path, QString* error) {
    if (encoding == Encoding::Wav)
        return writeWav(path, signal, error);
    // The intermediate WAV sits next to the target and is removed once the encoder has run,
    // whether or not it succeeded.
    const QString wav = path + ".source.wav";
    if (!writeWav(wav, signal, error))
        return false;
    bool ok = false;
    switch (encoding) {
    case Encoding::Mp3:
        ok = run("lame", {"--quiet", "-b", "128", wav, path}, error);
        break;
    case Encoding::Ogg:
        ok = run("oggenc", {"-Q", "-q", "4", "-o", path, wav}, error);
        break;
    case Encoding::Mpc:
        ok = run("mpcenc", {"--silent", "--overwrite", wav, path}, error);
        break;
    case Encoding::Mp2:
        ok = run("ffmpeg", ffmpegArgs(wav, {"-c:a", "mp2", "-b:a", "192k"}, path), error);
        break;
    case Encoding::Wma:
        ok = run("ffmpeg", ffmpegArgs(wav, {"-c:a", "wmav2", "-b:a", "128k"}, path), error);
        break;
    case Encoding::M4a:
        ok = run("ffmpeg", ffmpegArgs(wav, {"-c:a", "aac", "-b:a", "128k"}, path), error);
        break;
    case Encoding::M4aPlain:
        ok = run("ffmpeg", ffmpegArgs(wav, {"-c:a", "aac", "-aac_pns", "0", "-b:a", "128k"}, path),
                 error);
        break;
    case Encoding::Mp4:
        ok = run("ffmpeg", ffmpegArgs(wav, {"-c:a", "aac", "-b:a", "128k", "-f", "mp4"}, path),
                 error);
        break;
    case Encoding::Aac:
        ok = run("ffmpeg", ffmpegArgs(wav, {"-c:a", "aac", "-b:a", "128k", "-f", "adts"}, path),
                 error);
        break;
    case Encoding::Wav:
        break;
    }
    QFile::remove(wav);
    // An encoder that exits with 0 but leaves no file still counts as a failure.
    if (ok && !QFileInfo(path).isFile()) {
        ok = false;
        if (error)
            *error = "the encoder wrote no " + path;
    }
    return ok;
}

QString fixtureFolder() {
    // Lives for the whole program run and is removed at exit.
    static QTemporaryDir dir(QDir::tempPath() + "/mixora-fixtures-XXXXXX");
    return dir.path();
}

QString cachedFixture(const QString& name, Encoding encoding,
                      const std::function<PcmSignal()>& make, QString* error) {
    // One lock covers the check, the encode and the store, so parallel callers never encode the
    // same file at once.
    static std::mutex lock;
    static std::map<QString, QString> made;
    const std::lock_guard<std::mutex> guard(lock);
    const QString file = name + "." + extensionOf(encoding);
    if (auto it = made.find(file); it != made.end())
        return it->second;
    const QString path = QDir(fixtureFolder()).filePath(file);
    // A failure stores nothing, so a later call tries again, and make() runs only for a file not
    // yet in the map.
    if (!encode(make(), encoding, path, error))
        return {};
    made[file] = path;
    return path;
}

} // namespace AudioFixtures
