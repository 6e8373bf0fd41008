// A song decoded with FFmpeg (every format but Musepack). A packet index built
// at open gives the exact length and lets seek() land on the exact frame.
#pragma once

#include "AudioSource.h"

#include <memory>

class AudioSourceInput;

class FfmpegSource final : public AudioSource {
public:
    // `nameHint` (a file name) only helps FFmpeg recognise the format.
    static std::unique_ptr<FfmpegSource> open(std::unique_ptr<AudioSourceInput> input,
                                              const QString& nameHint, QString* error);
    ~FfmpegSource() override;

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
    FfmpegSource();
    std::unique_ptr<Impl> d;
};
