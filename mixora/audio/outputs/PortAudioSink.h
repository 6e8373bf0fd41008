// A sound card through PortAudio: a float stream at the output rate whose
// callback pulls the mix from the renderer.
#pragma once

#include "AudioSink.h"

#include <atomic>
#include <memory>

// Keeps PortAudio initialised while anything uses it; the device list and the
// device numbers stay the same for as long as one session is held.
class PortAudioSession {
public:
    // The running session, initialising PortAudio when none is held. Null (and
    // `error` set) when PortAudio cannot be initialised.
    static std::shared_ptr<PortAudioSession> acquire(QString* error = nullptr);
    ~PortAudioSession();

private:
    PortAudioSession() = default;
};

class PortAudioSink : public AudioSink {
public:
    PortAudioSink();
    ~PortAudioSink() override;

    // Opens PortAudio device `deviceIndex` for `channels` channels of float at
    // `sampleRate`, asking for `bufferMs` of output buffer. False, with
    // lastError(), when the device cannot take that format.
    bool open(int deviceIndex, int channels, int bufferMs, int sampleRate = 48000);
    void close();
    bool isOpen() const { return m_stream != nullptr; }

    bool start(AudioRenderer* renderer) override;
    void stop() override;
    bool isRunning() const override;

    int sampleRate() const override { return m_rate; }
    int channels() const override { return m_channels; }
    // The output latency PortAudio reports for the open stream.
    int latencyMs() const override { return m_latencyMs; }
    int64_t framesRendered() const override { return m_frames.load(); }
    QString lastError() const override { return m_error; }

private:
    friend struct PortAudioCallback;

    std::shared_ptr<PortAudioSession> m_session;
    void* m_stream = nullptr; // PaStream
    AudioRenderer* m_renderer = nullptr;
    int m_rate = 48000;
    int m_channels = 2;
    int m_latencyMs = 0;
    std::atomic<int64_t> m_frames{0};
    QString m_error;
};
