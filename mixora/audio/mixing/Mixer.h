// Mixes every voice into the sink's buffer on the render thread. The owner
// thread changes voices only by commands, which the render thread applies at
// the start of a render call; commands committed together take effect on the
// same output frame (linked streams start together that way).
#pragma once

#include "AudioEvents.h"
#include "AudioSink.h"
#include "RingQueue.h"
#include "Voice.h"

#include <array>
#include <atomic>
#include <cstdint>

struct MixCommand {
    enum class Type : uint8_t {
        Add,
        Remove,
        Play,
        Pause,
        Stop,
        Rate,
        Volume,
        Pan,
        Gain,
        Tempo,
        Eq,
        Speakers,
        AddSync,
        RemoveSync,
    };
    Type type = Type::Add;
    Voice* voice = nullptr;
    uint64_t seq = 0;
    double a = 0;   // rate Hz, volume, pan -1..1, left gain, tempo ratio
    double b = 0;   // right gain
    int32_t i = 0;  // slide frames, equaliser band, speaker pair
    uint32_t u = 0; // play serial, sync id
    EqBand eq;
    Voice::Sync sync;
};

class Mixer : public AudioRenderer {
public:
    static constexpr int kMaxVoices = 64;

    explicit Mixer(int outputRate);

    // Render thread (the sink's).
    void render(float* out, int frames, int channels) override;

    // Owner thread. stage() queues a command without letting the render
    // thread see it; commit() releases everything staged at once. stage()
    // fails when the queue is full.
    bool stage(MixCommand command);
    void commit() { m_commands.publish(); }
    // Sequence number of the last command staged / applied by the render thread.
    uint64_t lastStaged() const { return m_nextSeq - 1; }
    uint64_t applied() const { return m_applied.load(std::memory_order_acquire); }
    // Applies committed commands on the owner thread; only while no render
    // can run (the sink is stopped or was never started).
    void applyWhileStopped();

    int outputRate() const { return m_rate; }
    // Output frames rendered so far: the clock of every timed event.
    int64_t framesRendered() const { return m_frames.load(std::memory_order_acquire); }
    RenderEventQueue& events() { return m_events; }

private:
    void applyCommands();
    void apply(const MixCommand& c);

    const int m_rate;
    RingQueue<MixCommand> m_commands{4096};
    RenderEventQueue m_events{4096};
    std::array<Voice*, kMaxVoices> m_voices{};
    int m_voiceCount = 0;
    std::atomic<int64_t> m_frames{0};
    std::atomic<uint64_t> m_applied{0};
    uint64_t m_nextSeq = 1;
};
