#include "NullSink.h"

#include <algorithm>
#include <chrono>

namespace {
using Clock = std::chrono::steady_clock;

// A stall longer than this (a suspended process, a debugger) is not made up
// for in one burst: like a card after an underrun, the output goes on from now.
constexpr int64_t kMaxCatchUpMs = 1000;

// Conversions split into whole seconds and the rest, so that a station that
// runs for months never overflows 64 bits.
int64_t framesIn(Clock::duration d, int rate) {
    const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    return ns / 1000000000 * rate + ns % 1000000000 * rate / 1000000000;
}

Clock::duration durationOf(int64_t frames, int rate) {
    return std::chrono::seconds(frames / rate) +
           std::chrono::nanoseconds(frames % rate * 1000000000 / rate);
}
} // namespace

NullSink::NullSink(int channels, int sampleRate, int periodMs, TimeSource now)
    : m_channels(std::max(1, channels)), m_rate(sampleRate > 0 ? sampleRate : 48000),
      m_period(std::max(1, int(int64_t(m_rate) * std::max(1, periodMs) / 1000))),
      m_now(now ? std::move(now) : TimeSource([] { return Clock::now(); })) {}

void NullSink::timeMoved() {
    {
        std::lock_guard lock(m_mutex); // so the wake cannot fall between a look and a wait
        ++m_timeMoves;
    }
    m_wake.notify_all();
}

NullSink::~NullSink() {
    stop();
}

bool NullSink::start(AudioRenderer* renderer) {
    if (!renderer)
        return false;
    stop();
    m_renderer = renderer;
    m_buffer.assign(size_t(m_period) * m_channels, 0.0f);
    {
        std::lock_guard lock(m_mutex);
        m_stopRequested = false;
    }
    m_running = true;
    // The output's time starts when it is started, not whenever its thread first runs.
    const Clock::time_point origin = m_now();
    m_thread = std::thread([this, origin] { run(origin); });
    return true;
}

void NullSink::stop() {
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopRequested = true;
    }
    m_wake.notify_all();
    m_thread.join();
    m_running = false;
}

void NullSink::run(Clock::time_point origin) {
    // Every due time is computed from one origin and the frames rendered, never
    // from the previous wake-up, so late wake-ups do not add up to drift.
    int64_t rendered = 0; // frames since origin
    std::unique_lock lock(m_mutex);
    while (!m_stopRequested) {
        const auto now = m_now();
        const int64_t due = framesIn(now - origin, m_rate);
        if (due - rendered > kMaxCatchUpMs * m_rate / 1000) {
            origin = now - durationOf(rendered, m_rate);
            continue;
        }
        lock.unlock();
        while (rendered + m_period <= due) {
            m_renderer->render(m_buffer.data(), m_period, m_channels);
            rendered += m_period;
            m_frames.fetch_add(m_period);
        }
        lock.lock();
        // Measured against the time source, which need not be the system's clock.
        const uint64_t moves = m_timeMoves;
        m_wake.wait_for(lock, origin + durationOf(rendered + m_period, m_rate) - m_now(),
                        [this, moves] { return m_stopRequested || m_timeMoves != moves; });
    }
}
