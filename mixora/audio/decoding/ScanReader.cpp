#include "ScanReader.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int64_t kBlockFrames = 4096;

// Adding and taking away 1.5 * 2^23 rounds half to even as nearbyint does,
// without a library call per sample: a whole song passes through here, and
// the loop over a block vectorises.
inline int16_t round16(float value) {
    constexpr float kRound = 12582912.0f;
    const float scaled = std::min(std::max(value * 32768.0f, -32768.0f), 32767.0f);
    return int16_t((scaled + kRound) - kRound);
}
} // namespace

int16_t toSample16(float value) {
    return round16(value);
}

ScanReader::ScanReader(std::unique_ptr<AudioSource> source)
    : m_source(std::move(source)), m_block(size_t(kBlockFrames) * 2) {}

std::unique_ptr<ScanReader> ScanReader::open(const QString& path, QString* error) {
    std::unique_ptr<AudioSource> source = openAudioFile(path, error);
    return source ? std::make_unique<ScanReader>(std::move(source)) : nullptr;
}

std::unique_ptr<ScanReader> ScanReader::openImage(QByteArray image, const QString& nameHint,
                                                  QString* error) {
    std::unique_ptr<AudioSource> source = openAudioImage(std::move(image), nameHint, error);
    return source ? std::make_unique<ScanReader>(std::move(source)) : nullptr;
}

int64_t ScanReader::read(int16_t* out, int64_t frames) {
    int64_t done = 0;
    while (done < frames) {
        const int64_t got = m_source->read(m_block.data(), std::min(kBlockFrames, frames - done));
        if (got <= 0)
            break;
        std::transform(m_block.begin(), m_block.begin() + got * 2, out + done * 2, round16);
        done += got;
    }
    return done;
}
