// Decode-only 16-bit reading of a song at its own rate, for the automatic cue
// and fade search, peak files and waveform samples. Reads stop at the end of
// the song; they never wrap around to the start.
#pragma once

#include "AudioSource.h"

#include <memory>
#include <vector>

class ScanReader {
public:
    explicit ScanReader(std::unique_ptr<AudioSource> source);

    static std::unique_ptr<ScanReader> open(const QString& path, QString* error = nullptr);
    static std::unique_ptr<ScanReader> openImage(QByteArray image, const QString& nameHint,
                                                 QString* error = nullptr);

    int sampleRate() const { return m_source->sampleRate(); }
    int channels() const { return m_source->channels(); }
    int64_t lengthFrames() const { return m_source->lengthFrames(); }
    int64_t lengthMs() const { return framesToMs(lengthFrames(), sampleRate()); }
    int64_t position() const { return m_source->position(); }

    bool seekFrame(int64_t frame) { return m_source->seek(frame); }
    bool seekMs(int64_t ms) { return m_source->seek(msToFrames(ms, sampleRate())); }

    // Reads up to `frames` interleaved stereo frames of 16-bit samples.
    // Returns the number read, fewer near the end and 0 at the end.
    int64_t read(int16_t* out, int64_t frames);

private:
    std::unique_ptr<AudioSource> m_source;
    std::vector<float> m_block;
};

// Full scale float to a 16-bit sample, rounded and clipped.
int16_t toSample16(float value);
