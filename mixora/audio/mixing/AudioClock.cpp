#include "AudioClock.h"

#include "uLog.h"

#include <QTimer>
#include <algorithm>
#include <exception>
#include <limits>

AudioClock::AudioClock(Mode mode, int sampleRate)
    : m_mode(mode), m_rate(sampleRate > 0 ? sampleRate : 48000),
      m_origin(std::chrono::steady_clock::now()) {}

AudioClock::~AudioClock() {
    // Timers that outlive their clock become inert rather than dangling.
    for (ClockTimer* t : m_timers) {
        t->m_clock = nullptr;
        t->m_active = false;
    }
}

int64_t AudioClock::nowFrames() const {
    if (m_mode == Mode::Simulated)
        return m_frames;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now() - m_origin)
                        .count();
    // Split to keep ns * rate inside 64 bits for runs of any length.
    const int64_t secs = ns / 1000000000;
    const int64_t rest = ns % 1000000000;
    return secs * m_rate + rest * m_rate / 1000000000;
}

int64_t AudioClock::nowMs() const {
    const int64_t f = nowFrames();
    return f / m_rate * 1000 + (f % m_rate) * 1000 / m_rate;
}

int64_t AudioClock::framesForMs(int64_t ms) const {
    return ms / 1000 * m_rate + ((ms % 1000) * m_rate + 500) / 1000;
}

void AudioClock::advanceByMs(int64_t ms) {
    if (ms > 0)
        advanceTo(m_frames + framesForMs(ms));
}

ClockTimer* AudioClock::firstDue(int64_t frame) const {
    ClockTimer* best = nullptr;
    for (ClockTimer* t : m_timers) {
        if (!t->m_active || t->m_due > frame)
            continue;
        if (!best || t->m_due < best->m_due ||
            (t->m_due == best->m_due && t->m_sequence < best->m_sequence))
            best = t;
    }
    return best;
}

void AudioClock::advanceTo(int64_t frame) {
    if (m_mode != Mode::Simulated || frame < m_frames)
        return;
    // One timer at a time, chosen afresh each round: a callback may start,
    // stop or delete any timer, including the one being fired.
    while (ClockTimer* t = firstDue(frame)) {
        m_frames = std::max(m_frames, t->m_due);
        t->fire();
    }
    m_frames = frame;
}

int64_t AudioClock::nextDueFrame() const {
    int64_t next = std::numeric_limits<int64_t>::max();
    for (const ClockTimer* t : m_timers)
        if (t->m_active)
            next = std::min(next, t->m_due);
    return next;
}

void AudioClock::attach(ClockTimer* timer) {
    m_timers.push_back(timer);
}

void AudioClock::detach(ClockTimer* timer) {
    m_timers.erase(std::remove(m_timers.begin(), m_timers.end(), timer), m_timers.end());
}

ClockTimer::ClockTimer(AudioClock& clock, std::function<void()> onTimeout)
    : m_clock(&clock), m_callback(std::move(onTimeout)) {
    if (clock.isSimulated()) {
        clock.attach(this);
        return;
    }
    m_qtimer = std::make_unique<QTimer>();
    m_qtimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_qtimer.get(), &QTimer::timeout, m_qtimer.get(), [this] {
        // A copy, so that a callback that replaces or deletes its own timer
        // does not pull the function out from under itself.
        const auto callback = m_callback;
        if (!callback)
            return;
        // The timer's slot is an event boundary: nothing may be thrown across it.
        try {
            callback();
        } catch (const std::exception& e) {
            TryLogError(QStringLiteral("Timer: %1").arg(QString::fromLocal8Bit(e.what())));
        } catch (...) {
            TryLogError(QStringLiteral("Timer: unknown error"));
        }
    });
}

ClockTimer::~ClockTimer() {
    if (m_clock && m_clock->isSimulated())
        m_clock->detach(this);
}

void ClockTimer::setCallback(std::function<void()> onTimeout) {
    m_callback = std::move(onTimeout);
}

void ClockTimer::setSingleShot(bool singleShot) {
    m_singleShot = singleShot;
    if (m_qtimer)
        m_qtimer->setSingleShot(singleShot);
}

void ClockTimer::start(int intervalMs) {
    m_interval = std::max(1, intervalMs);
    if (m_qtimer) {
        m_qtimer->start(m_interval);
        return;
    }
    if (!m_clock)
        return;
    m_active = true;
    m_startFrame = m_clock->nowFrames();
    m_ticks = 0;
    m_due = m_startFrame + m_clock->framesForMs(m_interval);
    m_sequence = ++m_clock->m_sequence;
}

void ClockTimer::stop() {
    if (m_qtimer)
        m_qtimer->stop();
    m_active = false;
}

bool ClockTimer::isActive() const {
    return m_qtimer ? m_qtimer->isActive() : m_active;
}

void ClockTimer::fire() {
    // Reschedule before the callback runs: it may stop, restart or delete us.
    ++m_ticks;
    if (m_singleShot)
        m_active = false;
    else
        m_due = m_startFrame + m_clock->framesForMs(int64_t(m_interval) * (m_ticks + 1));
    const auto callback = m_callback;
    if (callback)
        callback();
}
