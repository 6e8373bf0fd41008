// The time every fade, brake, display and guard timer runs on. In real time it
// follows the monotonic clock; simulated, it stands still until the offline
// output renders, so a whole transition plays out the same way on every run.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QTimer;
class ClockTimer;

class AudioClock {
public:
    enum class Mode { RealTime, Simulated };

    explicit AudioClock(Mode mode = Mode::RealTime, int sampleRate = 48000);
    ~AudioClock();
    AudioClock(const AudioClock&) = delete;
    AudioClock& operator=(const AudioClock&) = delete;

    Mode mode() const { return m_mode; }
    bool isSimulated() const { return m_mode == Mode::Simulated; }
    int sampleRate() const { return m_rate; }

    // Time since the clock was made, in frames of the output rate and in
    // whole milliseconds (rounded down).
    int64_t nowFrames() const;
    int64_t nowMs() const;

    // Milliseconds as frames of this clock, rounded half up.
    int64_t framesForMs(int64_t ms) const;

    // Simulated clock only (ignored in real time): moves time forward to
    // `frame`, firing every timer that falls due on the way, in the order of
    // their due frames (timers due on the same frame in the order they were
    // started). While a timer's callback runs, nowFrames() is its due frame.
    // Time never goes back.
    void advanceTo(int64_t frame);
    void advanceByMs(int64_t ms);

    // The frame the next active timer is due at; INT64_MAX when none is.
    int64_t nextDueFrame() const;

private:
    friend class ClockTimer;
    void attach(ClockTimer* timer);
    void detach(ClockTimer* timer);
    ClockTimer* firstDue(int64_t frame) const;

    Mode m_mode;
    int m_rate;
    std::chrono::steady_clock::time_point m_origin;
    int64_t m_frames = 0; // simulated time
    uint64_t m_sequence = 0;
    std::vector<ClockTimer*> m_timers;
};

// A repeating (or single-shot) timer on an AudioClock. In real time it is a
// precise QTimer of the thread that made it (the GUI thread); on a simulated
// clock it fires exactly at its due frames while the clock advances. Due
// times are counted from the start, so a repeating timer never drifts. In real
// time an exception thrown by the callback is written to the error log and
// goes no further.
class ClockTimer {
public:
    explicit ClockTimer(AudioClock& clock, std::function<void()> onTimeout = {});
    ~ClockTimer();
    ClockTimer(const ClockTimer&) = delete;
    ClockTimer& operator=(const ClockTimer&) = delete;

    void setCallback(std::function<void()> onTimeout);
    void setSingleShot(bool singleShot);
    bool isSingleShot() const { return m_singleShot; }

    // Starts (or restarts, counting from now) with the given interval; an
    // interval below 1 ms counts as 1 ms, since a zero interval would spin
    // forever at one instant of simulated time.
    void start(int intervalMs);
    void start() { start(m_interval); }
    void stop();
    bool isActive() const;
    int interval() const { return m_interval; }

private:
    friend class AudioClock;
    void fire();

    AudioClock* m_clock;
    std::function<void()> m_callback;
    std::unique_ptr<QTimer> m_qtimer; // real time only
    int m_interval = 0;
    bool m_singleShot = false;
    bool m_active = false;
    int64_t m_startFrame = 0;
    int64_t m_ticks = 0;
    int64_t m_due = 0;
    uint64_t m_sequence = 0;
};
