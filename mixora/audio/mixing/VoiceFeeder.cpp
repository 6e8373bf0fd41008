#include "VoiceFeeder.h"

#include "SampleGuard.h"

#include <QDebug>
#include <algorithm>
#include <chrono>
#include <exception>

namespace {
// How often an idle feeder looks at the ring; the real-time render thread never
// wakes it, so this bounds how late a refill after a loop jump can start.
constexpr auto kPollInterval = std::chrono::milliseconds(10);
} // namespace

VoiceFeeder::VoiceFeeder(std::unique_ptr<AudioSource> source, int ringBlocks)
    : m_source(std::move(source)) {
    m_rate = m_source->sampleRate();
    m_channels = m_source->channels();
    m_length = m_source->lengthFrames();
    m_format = m_source->formatName();
    m_bitRate = m_source->bitRate();

    uint64_t size = 2;
    while (size < uint64_t(ringBlocks))
        size *= 2;
    m_blocks.reset(new AudioBlock[size]);
    m_mask = size - 1;
    m_gen = 0xFFFFFFFF; // never a real generation: the first step seeks to the target
    m_thread = std::thread([this] { run(); });
}

VoiceFeeder::~VoiceFeeder() {
    if (!m_thread.joinable())
        return; // abandoned: the feeder thread itself is freeing it
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_workPending = true;
    }
    m_wakeCv.notify_all();
    m_thread.join();
}

void VoiceFeeder::abandon(std::unique_ptr<VoiceFeeder> feeder) {
    VoiceFeeder* f = feeder.release();
    std::lock_guard lock(f->m_mutex);
    f->m_quit = true;
    f->m_workPending = true;
    f->m_abandoned = true;
    // The owner frees the jump caches right after: nothing more goes into them.
    f->m_requests.clear();
    f->m_filling = nullptr;
    f->m_thread.detach();
    // Notified under the lock: once it is released the thread may free f.
    f->m_wakeCv.notify_all();
}

uint64_t VoiceFeeder::seek(int64_t frame) {
    frame = std::clamp<int64_t>(frame, 0, int64_t(kFrameMask));
    uint64_t old = m_target.load(std::memory_order_acquire);
    uint64_t now;
    do {
        now = pack(targetGen(old) + 1, frame);
    } while (!m_target.compare_exchange_weak(old, now, std::memory_order_acq_rel));
    wake();
    return now;
}

bool VoiceFeeder::retarget(uint64_t expected, int64_t frame, uint64_t* now) {
    const uint64_t next = pack(targetGen(expected) + 1, std::max<int64_t>(frame, 0));
    if (!m_target.compare_exchange_strong(expected, next, std::memory_order_acq_rel))
        return false;
    *now = next;
    return true;
}

void VoiceFeeder::prepare(JumpCache* cache) {
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(cache);
        m_workPending = true;
    }
    m_wakeCv.notify_all();
}

void VoiceFeeder::forget(JumpCache* cache) {
    std::lock_guard lock(m_mutex);
    m_requests.erase(std::remove(m_requests.begin(), m_requests.end(), cache), m_requests.end());
    // A fill under way decodes into the feeder's own scratch; dropping it
    // here means it is never copied into the cache.
    if (m_filling == cache)
        m_filling = nullptr;
}

void VoiceFeeder::waitForData(int ms) {
    std::unique_lock lock(m_mutex);
    m_dataCv.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        return m_read.load(std::memory_order_acquire) != m_write.load(std::memory_order_acquire);
    });
}

void VoiceFeeder::wake() {
    {
        std::lock_guard lock(m_mutex);
        m_workPending = true;
    }
    m_wakeCv.notify_all();
}

void VoiceFeeder::run() {
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        m_workPending = false;
        lock.unlock();
        bool worked = true;
        try {
            worked = step();
        } catch (const std::exception& e) {
            // A decoder that throws is done: what follows is the end.
            qWarning() << "Decoding failed:" << e.what();
            m_seekFailed = true;
            m_ended = false;
            m_failed.store(true, std::memory_order_release);
        } catch (...) {
            qWarning() << "Decoding failed";
            m_seekFailed = true;
            m_ended = false;
            m_failed.store(true, std::memory_order_release);
        }
        m_callSince.store(0, std::memory_order_release);
        lock.lock();
        if (!worked && !m_workPending && !m_quit)
            m_wakeCv.wait_for(lock, kPollInterval);
    }
    if (m_abandoned) {
        lock.unlock();
        delete this;
    }
}

// One piece of work: follow a new target, fill the ring, or decode a cache.
// Keeping the ring at least a quarter full comes before caches, so a loop
// being set up never starves what is playing.
bool VoiceFeeder::step() {
    const uint64_t target = m_target.load(std::memory_order_acquire);
    if (targetGen(target) != (m_gen & 0xFFFFFF)) {
        m_gen = targetGen(target);
        m_pos = std::min(targetFrame(target), m_length);
        m_ended = false;
        m_seekFailed = !seekSource(m_pos);
    }
    const uint64_t used =
        m_write.load(std::memory_order_relaxed) - m_read.load(std::memory_order_acquire);
    const uint64_t capacity = m_mask + 1;
    if (used >= capacity / 4 && fillCache())
        return true;
    if (!m_ended && used < capacity) {
        decodeBlock();
        return true;
    }
    return fillCache();
}

int64_t VoiceFeeder::stuckForMs() const {
    const int64_t since = m_callSince.load(std::memory_order_acquire);
    if (since == 0)
        return 0;
    const int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
    return std::max<int64_t>(now - since, 0) / 1000000;
}

// Each call into the source is timed, so that one that never returns can be
// seen from outside.
namespace {
struct CallTimer {
    std::atomic<int64_t>& since;
    explicit CallTimer(std::atomic<int64_t>& s) : since(s) {
        since.store(
            std::max<int64_t>(std::chrono::steady_clock::now().time_since_epoch().count(), 1),
            std::memory_order_release);
    }
    ~CallTimer() { since.store(0, std::memory_order_release); }
};
} // namespace

bool VoiceFeeder::seekSource(int64_t frame) {
    const CallTimer timer(m_callSince);
    const bool ok = m_source->seek(frame);
    if (!ok)
        m_failed.store(true, std::memory_order_release);
    return ok;
}

int64_t VoiceFeeder::readFully(float* out, int64_t frames) {
    int64_t got = 0;
    while (got < frames) {
        int64_t n;
        {
            const CallTimer timer(m_callSince);
            n = m_source->read(out + got * 2, frames - got);
        }
        if (n <= 0)
            break;
        got += n;
    }
    // Whatever the source, nothing unfit reaches the mix.
    guardSamples(out, got * 2);
    return got;
}

void VoiceFeeder::decodeBlock() {
    const uint64_t write = m_write.load(std::memory_order_relaxed);
    AudioBlock& block = m_blocks[write & m_mask];
    block.gen = m_gen;
    block.start = m_pos;
    // After a failed seek the source's position is unknown: what follows is
    // the end of what can be played.
    block.frames = m_seekFailed ? 0 : int32_t(readFully(block.data, kFeedBlockFrames));
    block.end = block.frames < kFeedBlockFrames;
    m_pos += block.frames;
    if (block.end && m_pos < m_length)
        m_failed.store(true, std::memory_order_release); // ended before its length
    m_ended = block.end;
    m_writtenGen.store(m_gen, std::memory_order_release);
    {
        std::lock_guard lock(m_mutex);
        m_write.store(write + 1, std::memory_order_release);
    }
    m_dataCv.notify_all();
}

bool VoiceFeeder::fillCache() {
    JumpCache* cache = nullptr;
    int64_t start = 0;
    int64_t frames = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_requests.empty())
            return false;
        cache = m_requests.front();
        m_requests.pop_front();
        m_filling = cache;
        start = cache->start;
        frames = cache->frames;
    }
    // Decoded into the feeder's own memory: should the source get stuck, the
    // owner may free the cache meanwhile without waiting.
    m_cacheScratch.resize(size_t(frames) * 2);
    const int64_t filled = seekSource(start) ? readFully(m_cacheScratch.data(), frames) : 0;
    // Back to where the ring goes on; exact seeking makes the join seamless.
    seekSource(m_pos);
    {
        std::lock_guard lock(m_mutex);
        if (m_filling == cache) {
            std::copy_n(m_cacheScratch.data(), size_t(filled) * 2, cache->data.get());
            cache->filled = filled;
            cache->ready.store(true, std::memory_order_release);
        }
        m_filling = nullptr;
    }
    return true;
}
