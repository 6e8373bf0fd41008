// A decoded song: the boundary between the decoders and everything that plays,
// scans or measures audio. Positions are sample frames at the file's own rate.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

// A source is used by one thread at a time (it may be opened on one thread and
// then handed to a feeder thread).
class AudioSource {
public:
    virtual ~AudioSource() = default;

    // The file's own sample rate and channel count. read() always delivers
    // interleaved stereo: mono is doubled, more channels are folded down.
    virtual int sampleRate() const = 0;
    virtual int channels() const = 0;

    // Exact number of decoded frames (not a container estimate). Reading from
    // frame 0 to the end delivers exactly this many frames; should the file
    // turn out shorter while reading (damaged data), the missing part is
    // delivered as silence so that every position keeps its meaning.
    virtual int64_t lengthFrames() const = 0;

    // The frame the next read() starts with.
    virtual int64_t position() const = 0;

    // Moves to an exact frame: the frames read afterwards equal those of a
    // continuous decode from the start (within the tolerance the format allows).
    // A position past the end is clamped to the end. Returns false on failure.
    virtual bool seek(int64_t frame) = 0;

    // Reads up to `frames` stereo frames into `out` (2 * frames floats).
    // Returns the number read: `frames` until the end is near, 0 at the end.
    virtual int64_t read(float* out, int64_t frames) = 0;

    // Short format name for display and logs ("MP3", "OGG", "MPC", ...).
    virtual QString formatName() const = 0;

    // Nominal bit rate in bits per second, 0 when unknown.
    virtual int64_t bitRate() const = 0;
};

// Milliseconds to the frame that starts at that time (truncated).
inline int64_t msToFrames(int64_t ms, int sampleRate) {
    return sampleRate > 0 ? ms * sampleRate / 1000 : 0;
}

// Frames to milliseconds, rounded half up.
inline int64_t framesToMs(int64_t frames, int sampleRate) {
    return sampleRate > 0 ? (frames * 2000 + sampleRate) / (2 * int64_t(sampleRate)) : 0;
}

// Opens a song file; the decoder is chosen from the file's contents, the
// extension serving only as a hint. Returns null and sets `error` on failure.
std::unique_ptr<AudioSource> openAudioFile(const QString& path, QString* error = nullptr);

// Puts a decoder of the caller's in front of the real ones (tests: a decoder
// that can be held back or made to fail). While set, openAudioFile asks it
// first and uses the real decoders only when it returns null. An empty
// function removes it.
using AudioFileOpener = std::function<std::unique_ptr<AudioSource>(const QString& path)>;
void setAudioFileOpener(AudioFileOpener opener);

// Decodes from an in-memory image of a song file (the whole file's bytes).
// `nameHint` (usually the original file name) helps choose the decoder.
std::unique_ptr<AudioSource> openAudioImage(QByteArray image, const QString& nameHint,
                                            QString* error = nullptr);
