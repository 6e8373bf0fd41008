// Where mixed audio goes: a sound card, a paced null output, or an offline
// renderer. The sink pulls frames from a renderer on its own schedule.
#pragma once

#include <QString>
#include <cstdint>

// The mixer side of a sink. render() is called on the sink's thread (for the
// offline sink, on the caller's); it must never block, allocate or do I/O.
class AudioRenderer {
public:
    virtual ~AudioRenderer() = default;
    // Fills `frames` interleaved frames of `channels` channels into `out`.
    // Channel order: front left/right, then rear left/right, then centre and
    // LFE, so a speaker pair is always two neighbouring channels.
    virtual void render(float* out, int frames, int channels) = 0;
};

class AudioSink {
public:
    virtual ~AudioSink() = default;

    virtual bool start(AudioRenderer* renderer) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    virtual int sampleRate() const = 0;
    virtual int channels() const = 0; // 2 front; 4 front + rear; 6 with centre/LFE

    // Output latency in milliseconds: how long a rendered frame takes to be heard.
    virtual int latencyMs() const = 0;

    // Frames rendered so far (counted across restarts); the audio clock every
    // timed event is measured on.
    virtual int64_t framesRendered() const = 0;

    virtual QString lastError() const = 0;
};
