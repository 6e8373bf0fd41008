// Timed events on their way from the render thread, which finds the exact
// frame, to the owner thread, which calls the handlers when the frame is heard.
#pragma once

#include "RingQueue.h"

#include <cstdint>
#include <deque>
#include <functional>

enum class SyncKind : uint8_t {
    Position, // once, when a source frame is heard
    End,      // once, when the end of the song is heard
    MixTime,  // once, reported as soon as the frame is rendered
    Loop,     // at mixing time: jumps back to a start frame and stays armed
};

// What the render thread reports: which stream's sync fired and at which
// output frame (the mixer's frame clock).
struct RenderEvent {
    uint32_t stream = 0;
    uint32_t sync = 0;
    int64_t frame = 0;
    bool waitUntilHeard = true;
};

using RenderEventQueue = RingQueue<RenderEvent>;

// Owner-thread side: takes reported events off the queue and hands those that
// are due to `deliver`, in the order they were rendered. An event is due when
// the output clock minus the output latency has reached its frame (mixing-time
// events are due at once). Whether the event's stream and sync still exist is
// the receiver's check, made at delivery.
class EventDispatcher {
public:
    explicit EventDispatcher(RenderEventQueue& queue) : m_queue(queue) {}

    // `heardFrame` is the output frame being heard now. Returns the number delivered.
    int deliverDue(int64_t heardFrame, const std::function<void(const RenderEvent&)>& deliver);

    // Events taken from the queue but not heard yet.
    bool hasPending() const { return !m_pending.empty(); }

private:
    RenderEventQueue& m_queue;
    std::deque<RenderEvent> m_pending;
};
