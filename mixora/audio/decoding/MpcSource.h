// A Musepack song (stream versions 7 and 8) decoded with libmpcdec, whose
// seeking is sample-exact where FFmpeg's Musepack reader is not.
#pragma once

#include "AudioSource.h"

#include <memory>

class AudioSourceInput;

class MpcSource final : public AudioSource {
public:
    // True when `head` (the first bytes of a file, an ID3v2 tag skipped by the
    // caller) starts a Musepack stream.
    static bool recognises(const QByteArray& head);

    // `streamStart` is where the Musepack stream begins (after an ID3v2 tag).
    static std::unique_ptr<MpcSource> open(std::unique_ptr<AudioSourceInput> input,
                                           int64_t streamStart, QString* error);
    ~MpcSource() override;

    int sampleRate() const override;
    int channels() const override;
    int64_t lengthFrames() const override;
    int64_t position() const override;
    bool seek(int64_t frame) override;
    int64_t read(float* out, int64_t frames) override;
    QString formatName() const override;
    int64_t bitRate() const override;

private:
    struct Impl;
    MpcSource();
    std::unique_ptr<Impl> d;
};
