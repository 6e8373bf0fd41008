// The output of the "no sound" device, and the fallback when no sound card can
// be opened: nothing is heard, but the mix is rendered in real time, so
// positions, timed events and levels behave as they would on a card.
#pragma once

#include "AudioSink.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class NullSink : public AudioSink {
public:
    using TimeSource = std::function<std::chrono::steady_clock::time_point()>;

    // Renders one period of `periodMs` each time that much real time has passed. A test
    // gives a time source of its own and calls timeMoved() when it moves it on.
    explicit NullSink(int channels = 2, int sampleRate = 48000, int periodMs = 5,
                      TimeSource now = {});
    ~NullSink() override;

    bool start(AudioRenderer* renderer) override;
    void stop() override;
    bool isRunning() const override { return m_running.load(); }

    int sampleRate() const override { return m_rate; }
    int channels() const override { return m_channels; }
    int latencyMs() const override { return 0; } // a frame is "heard" as it is rendered
    int64_t framesRendered() const override { return m_frames.load(); }
    QString lastError() const override { return {}; }

    int periodFrames() const { return m_period; }
    // Wakes the output to look at its time source again.
    void timeMoved();

private:
    void run(std::chrono::steady_clock::time_point origin);

    const int m_channels;
    const int m_rate;
    const int m_period; // frames per render call
    const TimeSource m_now;
    AudioRenderer* m_renderer = nullptr;
    std::vector<float> m_buffer;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopRequested = false;
    uint64_t m_timeMoves = 0; // counts timeMoved(), under the mutex
    std::atomic<bool> m_running{false};
    std::atomic<int64_t> m_frames{0};
};
