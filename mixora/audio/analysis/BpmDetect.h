// Measures the tempo of a stretch of a song for the BPM count: SoundTouch's
// beat detector on a mono mix, its answer then checked and sharpened against
// the onsets of the same stretch.
#pragma once

#include <functional>

class AudioSource;

// Called with the share of the stretch read so far, 0 to 100.
using BpmProgress = std::function<void(int percent)>;

struct BpmEstimate {
    double bpm = 0;         // the tempo found; 0 when none
    double detectorBpm = 0; // SoundTouch's own answer, before the check
};

// Reads `source` from `startSeconds` to `endSeconds` (cut at the song's end).
// A stretch that is empty, lies past the end or cannot be read gives 0.
BpmEstimate estimateBpm(AudioSource& source, double startSeconds, double endSeconds,
                        const BpmProgress& progress = {});

inline double detectBpm(AudioSource& source, double startSeconds, double endSeconds,
                        const BpmProgress& progress = {}) {
    return estimateBpm(source, startSeconds, endSeconds, progress).bpm;
}
