/*
 * Both searches read 16-bit interleaved samples through the reader in blocks and run `between`
 * once per block. The forward search counts samples from a start frame, and the backward search
 * walks from the song's end towards its start. The reader works in frames of two samples, so
 * counts are halved to read and doubled back.
 */
#include "uDeckScan.h"

#include <cstdlib>
#include <vector>

namespace DeckScan {

int64_t SamplesBeforeLoud(ScanReader& reader, int64_t startFrame, int threshold,
                          const std::function<void()>& between) {
    if (!reader.seekFrame(startFrame))
        return -1;
    std::vector<int16_t> block(static_cast<size_t>(kCueBlockSamples));
    int64_t before = 0;
    for (;;) {
        const int64_t frames = reader.read(block.data(), kCueBlockSamples / 2);
        if (between)
            between();
        // A read that returns no frames also ends the search with -1.
        if (frames <= 0)
            return -1; // the end of the song: nothing loud follows
        const int64_t samples = frames * 2;
        for (int64_t i = 0; i < samples; ++i)
            if (std::abs(int(block[size_t(i)])) > threshold)
                return before + i;
        before += samples;
    }
}

int64_t SamplesThroughLastLoud(ScanReader& reader, int threshold,
                               const std::function<void()>& between) {
    const int half = threshold / 2;
    std::vector<int16_t> block(static_cast<size_t>(kFadeBlockSamples));
    int64_t cursor = reader.lengthFrames() * 2;
    while (cursor > 0) {
        if (between)
            between();
        // The block nearest the start may be shorter, because the start is clamped at 0.
        const int64_t start = cursor > kFadeBlockSamples ? cursor - kFadeBlockSamples : 0;
        if (!reader.seekFrame(start / 2))
            return 0;
        const int64_t frames = reader.read(block.data(), (cursor - start) / 2);
        for (int64_t i = frames * 2; i > 0; --i)
            if (std::abs(int(block[size_t(i - 1)])) > half)
                return start + i;
        cursor = start;
    }
    return 0;
}

} // namespace DeckScan
