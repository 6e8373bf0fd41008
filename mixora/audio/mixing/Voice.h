// One song inside the mixer: reads what its feeder decoded, changes tempo and
// rate, equalises, applies gain, volume and pan, and adds the result to a
// speaker pair. Methods run on the render thread unless marked "owner thread".
#pragma once

#include "AudioEvents.h"
#include "Equalizer.h"
#include "Resampler.h"
#include "VoiceFeeder.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace soundtouch {
class SoundTouch;
}

// Where a voice sounds on a multi-channel output (channels in the order of
// AudioRenderer: front L/R, rear L/R, centre, LFE); the left channel of a
// voice goes to the centre, the right to the LFE. A pair the output lacks
// falls back to the front.
enum class SpeakerPair : uint8_t { Default = 0, Front = 1, Rear = 2, CentreLfe = 3 };

// The output channels (left, right) a pair uses on an output of `channels`.
void speakerChannels(SpeakerPair pair, int channels, int* left, int* right);

class Voice {
public:
    static constexpr int kMaxFrames = 256;  // largest piece render() takes at once
    static constexpr int kMaxSyncs = 16;    // syncs armed at once
    static constexpr int kRampFrames = 192; // start, pause and stop ramps (4 ms at 48 kHz)
    // A playing voice whose feeder delivers nothing for this long (output
    // time) ends its song.
    static constexpr int kStallSeconds = 3;
    // Offline, where renders wait for the feeder: how long a single decoder
    // call may take before the feeder counts as stalled (wall-clock time).
    static constexpr int kOfflineStallMs = 5000;
    // A voice freed while its decoder has been in one call this long leaves
    // the feeder behind instead of waiting for it.
    static constexpr int kAbandonStuckMs = 1000;

    struct Config {
        uint32_t stream = 0;
        int outputRate = 48000;
        bool tempo = false;   // pass through the tempo changer (keeps pitch)
        bool offline = false; // wait for the feeder instead of playing silence
        SpeakerPair speakers = SpeakerPair::Default;
    };

    struct Sync {
        uint32_t id = 0;
        SyncKind kind = SyncKind::Position;
        int64_t frame = 0;          // source frame (a loop's end)
        int64_t jumpTo = -1;        // a loop's start
        JumpCache* cache = nullptr; // a loop's start, decoded ahead (may be null)
        bool report = true;         // loops: report each jump
        bool once = false;          // loops: jump back once, then play on past the end
    };

    // Owner thread. Starts the feeder.
    Voice(std::unique_ptr<AudioSource> source, const Config& config);
    ~Voice();
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    VoiceFeeder& feeder() { return *m_feeder; }
    const VoiceFeeder& feeder() const { return *m_feeder; }
    uint32_t stream() const { return m_config.stream; }
    bool hasTempo() const { return m_tempo != nullptr; }

    // ---- Commands, applied by the mixer on the render thread.
    void play(uint32_t serial);
    void pause();
    void stop();
    void setRate(double hz, int slideFrames);
    void setVolume(double volume, int slideFrames);
    void setPan(double pan, int slideFrames); // -1 left .. 1 right
    void setGain(float left, float right);
    void setTempo(double ratio);
    void setEq(int band, const EqBand& eq) { m_eq.setBand(band, eq); }
    void setSpeakers(SpeakerPair pair) { m_config.speakers = pair; }
    bool addSync(const Sync& sync);
    void removeSync(uint32_t id);

    // Adds `frames` (at most kMaxFrames) to `out`, which has `channels`
    // interleaved channels; `outputFrame` is the mixer clock at out[0]. Called
    // for every voice on every render, playing or not: a voice at rest still
    // follows seeks and drops stale blocks, so its feeder can refill.
    void render(float* out, int frames, int channels, int64_t outputFrame,
                RenderEventQueue& events);

    // ---- Owner thread.
    // Moves to a source frame (clamped to the song); playing voices go on
    // from there after a short silence, never with audio from before.
    void seek(int64_t frame);
    // Source position (frames) at output frame `outputFrame`, from the history
    // of the last renders; the frame sought while a seek is not rendered yet.
    // Output frames from before the last seek report the frame sought.
    double positionAt(int64_t outputFrame) const;
    // Peak of the left channel after gain and equaliser (not volume or pan),
    // 0..1, over the output frames (outputFrame - windowFrames, outputFrame].
    float peakAt(int64_t outputFrame, int windowFrames) const;
    // Serial of the last play() that ran into the end of the song.
    uint32_t endedSerial() const { return m_endedSerial.load(std::memory_order_acquire); }
    // The jump cache the render thread may be reading, or null.
    const JumpCache* cacheInUse() const { return m_cacheInUse.load(std::memory_order_acquire); }
    // Pieces rendered as silence because the feeder was late.
    int64_t underruns() const { return m_underruns.load(std::memory_order_relaxed); }
    // Songs ended because the feeder stalled.
    uint32_t stalls() const { return m_stalls.load(std::memory_order_acquire); }
    // Events lost because the owner thread did not keep up.
    int64_t droppedEvents() const { return m_droppedEvents.load(std::memory_order_relaxed); }

private:
    enum class Run : uint8_t { Idle, Playing, FadingOut };

    struct Ramp {
        float value = 0, target = 0, step = 0;
        int left = 0;
        void set(float to, int frames) {
            target = to;
            if (frames <= 0) {
                value = to;
                left = 0;
            } else {
                step = (to - value) / frames;
                left = frames;
            }
        }
        float next() {
            if (left > 0 && --left == 0)
                value = target;
            else if (left > 0)
                value += step;
            return value;
        }
    };

    // Where reader indexes (frames in the order they were fed) come from.
    struct Segment {
        int64_t index = 0;
        int64_t source = 0;
    };
    // How tempo-changer output indexes map to reader indexes.
    struct TempoAnchor {
        double output = 0; // tempo-changer output index where this tempo starts
        double input = 0;  // reader index at that point
        double tempo = 1;
        double offset = 0; // average lag of the time stretcher at this tempo
    };
    struct History {
        std::atomic<uint64_t> seq{0};
        std::atomic<int64_t> outputFrame{0};
        std::atomic<int32_t> frames{0};
        std::atomic<uint32_t> seekEpoch{0};
        std::atomic<double> posStart{0};
        std::atomic<double> posEnd{0};
        std::atomic<float> peak{0};
    };
    static constexpr int kSegments = 64;
    static constexpr int kAnchors = 64;
    static constexpr int kHistory = 1024;

    bool readHistory(uint64_t index, int64_t* outputFrame, int* frames, uint32_t* epoch,
                     double* posStart, double* posEnd, float* peak) const;
    void followTarget(int64_t outputFrame);
    double currentPosition() const;
    // Where the resampler reads: at a steady rate the position of the n-th
    // frame since the last change is worked out from there in one step
    // (base + n * rate / output rate), so it lands exactly where exact
    // arithmetic would; during a slide it is summed frame by frame.
    struct Clock {
        double base = 0;   // input position at the last change
        int64_t count = 0; // frames since, at a steady rate
        double t = 0;      // input position, while sliding
        double rate = 0;   // source frames per second
        double rateTarget = 0;
        double rateStep = 0;
        int rateLeft = 0; // frames of slide to go
    };
    double timeOf(const Clock& c) const {
        return c.rateLeft > 0 ? c.t : c.base + double(c.count) * c.rate / m_config.outputRate;
    }
    // Moves a clock on by one frame; returns the step taken.
    double tick(Clock& c) const;
    void resetAt(int64_t frame);
    void dropStaleBlocks();
    int readSource(float* out, int frames);
    void spliceLoop(const Sync& loop);
    bool ringAt(int64_t frame);
    void retarget(int64_t frame);
    bool fillInput(int64_t needed);
    bool fillRaw(int64_t needed);
    bool fillTempo(int64_t needed);
    double readerIndex(double t) const;
    double sourceAt(double readerIdx) const;
    void addSegment(int64_t index, int64_t source);
    void pushHistory(int64_t outputFrame, int frames, double posStart, double posEnd, float peak);
    void fire(const Sync& sync, int64_t outputFrame);
    void endSong(int64_t outputFrame);

    Config m_config;
    std::unique_ptr<VoiceFeeder> m_feeder;
    std::unique_ptr<soundtouch::SoundTouch> m_tempo;
    Resampler m_resampler;
    Equalizer m_eq;

    // Render state.
    Run m_run = Run::Idle;
    uint32_t m_playSerial = 0;
    uint64_t m_expect = 0;    // the feeder target this state follows
    uint32_t m_seekEpoch = 0; // owner seeks followed
    int m_blockOffset = 0;    // frames used of the ring's front block
    int64_t m_srcNext = 0;    // source frame the reader delivers next
    int64_t m_readIndex = 0;  // reader index of that frame
    int64_t m_eofIndex = INT64_MAX;
    bool m_eof = false;
    const JumpCache* m_cache = nullptr;
    Clock m_clock;        // resampler input position of the next output frame
    double m_lastPos = 0; // source position of the last frame played
    bool m_havePos = false;
    int64_t m_stalledFrames = 0; // output frames in a row the feeder gave nothing

    double m_tempoRatio = 1.0;

    Ramp m_fade;
    Ramp m_volume;
    Ramp m_pan;
    Ramp m_gainL;
    Ramp m_gainR;
    float m_tailL = 0, m_tailR = 0; // last output, decaying after a jump in the audio
    float m_lastL = 0, m_lastR = 0;

    std::array<Sync, kMaxSyncs> m_syncs{};
    int m_syncCount = 0;

    std::array<Segment, kSegments> m_segments{};
    int m_segmentCount = 0;
    std::array<TempoAnchor, kAnchors> m_anchors{};
    int m_anchorCount = 0;

    // Set for the duration of render(), for events found while reading.
    RenderEventQueue* m_events = nullptr;
    int64_t m_renderFrame = 0;

    // Scratch buffers, sized once.
    std::unique_ptr<float[]> m_inBuf; // reader output
    float m_outBuf[kMaxFrames * 2];
    double m_times[kMaxFrames];
    double m_positions[kMaxFrames];

    // Published.
    std::unique_ptr<History[]> m_history;
    std::atomic<uint64_t> m_historyCount{0};
    std::atomic<int64_t> m_ownerSeekFrame{0};
    std::atomic<uint64_t> m_ownerTarget{0};    // the target of the owner's last seek
    std::atomic<uint64_t> m_followedTarget{0}; // the last owner target the render followed
    std::atomic<uint32_t> m_endedSerial{0};
    std::atomic<const JumpCache*> m_cacheInUse{nullptr};
    std::atomic<int64_t> m_underruns{0};
    std::atomic<uint32_t> m_stalls{0};
    std::atomic<int64_t> m_droppedEvents{0};
};
