// Decoded stereo frames waiting to be read: a plain growable block that the
// converter writes into directly, never zero-filled on the way.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

class FfmpegFrameStore {
public:
    size_t size() const { return m_tail - m_head; }
    bool empty() const { return m_tail == m_head; }
    float* frame(size_t i) { return m_data.get() + (m_head + i) * 2; }

    void clear() { m_head = m_tail = 0; }
    void dropFront(size_t n) {
        m_head += std::min(n, size());
        if (m_head == m_tail)
            clear();
    }
    void dropBack(size_t n) { m_tail -= std::min(n, size()); }

    // Room for `n` more frames after the last; commitBack() makes them count.
    float* reserveBack(size_t n) {
        if (m_tail + n > m_capacity) {
            if (m_head > 0) {
                std::memmove(m_data.get(), frame(0), size() * 2 * sizeof(float));
                m_tail -= m_head;
                m_head = 0;
            }
            if (m_tail + n > m_capacity) {
                const size_t capacity = std::max(m_capacity * 2, m_tail + n);
                std::unique_ptr<float[]> grown(new float[capacity * 2]);
                if (m_tail > 0)
                    std::memcpy(grown.get(), m_data.get(), m_tail * 2 * sizeof(float));
                m_data = std::move(grown);
                m_capacity = capacity;
            }
        }
        return m_data.get() + m_tail * 2;
    }
    void commitBack(size_t n) { m_tail += n; }

    // Puts `count` frames of silence in front of the last `n` frames.
    void insertSilenceBeforeLast(size_t n, size_t count) {
        reserveBack(count);
        float* from = m_data.get() + (m_tail - n) * 2;
        std::memmove(from + count * 2, from, n * 2 * sizeof(float));
        std::fill(from, from + count * 2, 0.0f);
        m_tail += count;
    }

    // Removes the first `count` of the last `n` frames.
    void dropFirstOfLast(size_t n, size_t count) {
        count = std::min(count, n);
        float* from = m_data.get() + (m_tail - n) * 2;
        std::memmove(from, from + count * 2, (n - count) * 2 * sizeof(float));
        m_tail -= count;
    }

private:
    std::unique_ptr<float[]> m_data;
    size_t m_capacity = 0;
    size_t m_head = 0;
    size_t m_tail = 0;
};
