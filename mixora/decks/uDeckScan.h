// The searches the deck engine runs on a song's decoded 16-bit samples (all
// channels interleaved, each sample judged by its absolute value): the first
// loud sample (automatic cue, next peak) and the end of the last loud stretch
// (automatic fade). Positions are interleaved samples; the reader never wraps
// to the song's start, so every result lies within the song.
#pragma once

#include "ScanReader.h"

#include <cstdint>
#include <functional>

namespace DeckScan {

// Samples per block of the forward search (20000 bytes) and of the backward
// search (100000 bytes).
constexpr int64_t kCueBlockSamples = 10000;
constexpr int64_t kFadeBlockSamples = 50000;

// Interleaved samples from `startFrame` up to the first sample whose absolute
// value is above `threshold`; -1 when none follows before the end of the song.
// `between` runs after every block (to let pending events run).
int64_t SamplesBeforeLoud(ScanReader& reader, int64_t startFrame, int threshold,
                          const std::function<void()>& between = {});

// The sample position just after the last sample whose absolute value is
// above `threshold` / 2 (integer division), counted from the song's start;
// 0 when the song never gets that loud.
int64_t SamplesThroughLastLoud(ScanReader& reader, int threshold,
                               const std::function<void()>& between = {});

// Interleaved stereo samples as milliseconds at `rate`, rounded half up.
inline int64_t SamplesToMs(int64_t samples, int rate) {
    return rate > 0 ? (samples * 1000 + rate) / (2 * int64_t(rate)) : 0;
}

} // namespace DeckScan
