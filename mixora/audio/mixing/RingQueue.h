// A fixed-capacity single-producer, single-consumer queue that never allocates
// after construction: how the render thread talks with the rest of the program.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

template <typename T> class RingQueue {
public:
    // The capacity is rounded up to a power of two.
    explicit RingQueue(size_t capacity) {
        size_t size = 2;
        while (size < capacity)
            size *= 2;
        m_items.resize(size);
        m_mask = size - 1;
    }
    RingQueue(const RingQueue&) = delete;
    RingQueue& operator=(const RingQueue&) = delete;

    size_t capacity() const { return m_items.size(); }

    // Producer side. stage() writes an item that the consumer cannot see until
    // publish(), so a group of items becomes visible at once.
    bool stage(const T& item) {
        const size_t head = m_head.load(std::memory_order_acquire);
        if (m_staged - head >= m_items.size())
            return false;
        m_items[m_staged & m_mask] = item;
        ++m_staged;
        return true;
    }
    void publish() { m_tail.store(m_staged, std::memory_order_release); }
    bool push(const T& item) {
        if (!stage(item))
            return false;
        publish();
        return true;
    }
    size_t freeSpace() const {
        return m_items.size() - (m_staged - m_head.load(std::memory_order_acquire));
    }

    // Consumer side.
    bool pop(T& out) {
        const size_t head = m_head.load(std::memory_order_relaxed);
        if (head == m_tail.load(std::memory_order_acquire))
            return false;
        out = m_items[head & m_mask];
        m_head.store(head + 1, std::memory_order_release);
        return true;
    }
    bool empty() const {
        return m_head.load(std::memory_order_acquire) == m_tail.load(std::memory_order_acquire);
    }

private:
    std::vector<T> m_items;
    size_t m_mask = 0;
    alignas(64) std::atomic<size_t> m_head{0}; // next item the consumer reads
    alignas(64) std::atomic<size_t> m_tail{0}; // end of the published items
    size_t m_staged = 0;                       // producer's own end, ahead of m_tail
};
