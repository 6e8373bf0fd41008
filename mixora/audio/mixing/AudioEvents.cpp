#include "AudioEvents.h"

#include <vector>

int EventDispatcher::deliverDue(int64_t heardFrame,
                                const std::function<void(const RenderEvent&)>& deliver) {
    RenderEvent event;
    while (m_queue.pop(event))
        m_pending.push_back(event);

    // Take the due events out first: a handler may run a nested event loop
    // that comes back here, so nothing is iterated while handlers run.
    std::vector<RenderEvent> due;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->waitUntilHeard && it->frame > heardFrame) {
            ++it;
            continue;
        }
        due.push_back(*it);
        it = m_pending.erase(it);
    }
    for (const RenderEvent& e : due)
        deliver(e);
    return int(due.size());
}
