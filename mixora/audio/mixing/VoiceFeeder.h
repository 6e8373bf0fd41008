// Decodes a song ahead of the render thread: a feeder thread fills a lock-free
// ring of blocks from an AudioSource and decodes loop starts in advance.
#pragma once

#include "AudioSource.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

constexpr int kFeedBlockFrames = 1024;

struct AudioBlock {
    int64_t start = 0; // source frame of the first frame in data
    uint32_t gen = 0;  // the seek generation this block was decoded for
    int32_t frames = 0;
    bool end = false; // the song ends after these frames
    float data[kFeedBlockFrames * 2];
};

// The first frames after a jump target (a loop's start), decoded before they
// are needed so that jumping back takes no decoding on the render thread.
// Made and freed by the owner thread; filled once by the feeder.
struct JumpCache {
    JumpCache(int64_t startFrame, int64_t frameCount)
        : start(startFrame), frames(frameCount), data(new float[size_t(frameCount) * 2]) {}
    const int64_t start;
    const int64_t frames; // frames asked for
    int64_t filled = 0;   // frames decoded (fewer when the song ends first)
    std::unique_ptr<float[]> data;
    std::atomic<bool> ready{false}; // set (release) once filled is final
};

class VoiceFeeder {
public:
    explicit VoiceFeeder(std::unique_ptr<AudioSource> source, int ringBlocks = 64);
    ~VoiceFeeder();
    VoiceFeeder(const VoiceFeeder&) = delete;
    VoiceFeeder& operator=(const VoiceFeeder&) = delete;

    // Facts of the song, read before the thread took the source over.
    int sampleRate() const { return m_rate; }
    int channels() const { return m_channels; }
    int64_t lengthFrames() const { return m_length; }
    QString formatName() const { return m_format; }
    int64_t bitRate() const { return m_bitRate; }

    // The ring target packs a seek generation (24 bits) and the frame the ring
    // starts at (40 bits) in one word, so the owner thread and the render
    // thread can both move it without locks and blocks of an older
    // generation are recognised as stale.
    static uint32_t targetGen(uint64_t target) { return uint32_t(target >> 40); }
    static int64_t targetFrame(uint64_t target) { return int64_t(target & kFrameMask); }
    uint64_t target() const { return m_target.load(std::memory_order_acquire); }

    // Owner thread: restart the ring at a frame; returns the new target.
    uint64_t seek(int64_t frame);
    // Render thread: move the target from `expected` to a frame; fails when
    // someone else moved it first. Wakes nobody (the feeder polls).
    bool retarget(uint64_t expected, int64_t frame, uint64_t* now);

    // Owner thread: decode a cache in the background / make sure the feeder
    // no longer touches it (a fill under way is dropped, never waited for).
    void prepare(JumpCache* cache);
    void forget(JumpCache* cache);

    // Render thread: the oldest block, or null when the ring is empty.
    const AudioBlock* front() const {
        const uint64_t read = m_read.load(std::memory_order_relaxed);
        if (read == m_write.load(std::memory_order_acquire))
            return nullptr;
        return &m_blocks[read & m_mask];
    }
    void pop() {
        m_read.store(m_read.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    // Owner thread: whether a block for the current target has been decoded,
    // so that playing starts without waiting for the feeder.
    bool primed() const {
        return m_writtenGen.load(std::memory_order_acquire) == targetGen(target());
    }

    // Offline rendering only (these lock): wait up to `ms` for a new block,
    // and wake the feeder at once instead of at its next poll.
    void waitForData(int ms);
    void wake();

    // Owner thread, instead of destroying a feeder whose source is stuck in a
    // call: the feeder stops and frees itself (and its source) on its own
    // thread once the call returns, so the owner need not wait for it.
    static void abandon(std::unique_ptr<VoiceFeeder> feeder);

    // How long the source has been inside one call (a read or a seek), in
    // ms; 0 while the feeder is not in one. A decoder stuck in a library
    // call shows here.
    int64_t stuckForMs() const;
    // The decoder failed (it threw, a seek failed, or the song ended before
    // its length): what was played is all there is.
    bool failed() const { return m_failed.load(std::memory_order_acquire); }

private:
    static constexpr uint64_t kFrameMask = (uint64_t(1) << 40) - 1;
    static uint64_t pack(uint32_t gen, int64_t frame) {
        return (uint64_t(gen & 0xFFFFFF) << 40) | (uint64_t(frame) & kFrameMask);
    }

    void run();
    bool step();
    void decodeBlock();
    bool fillCache();
    int64_t readFully(float* out, int64_t frames);
    bool seekSource(int64_t frame);

    std::unique_ptr<AudioSource> m_source; // the feeder thread's alone once started
    int m_rate = 0;
    int m_channels = 0;
    int64_t m_length = 0;
    QString m_format;
    int64_t m_bitRate = 0;

    std::unique_ptr<AudioBlock[]> m_blocks;
    uint64_t m_mask = 0;
    alignas(64) std::atomic<uint64_t> m_write{0};
    alignas(64) std::atomic<uint64_t> m_read{0};
    alignas(64) std::atomic<uint64_t> m_target{0};
    std::atomic<uint32_t> m_writtenGen{0xFFFFFFFF}; // generation of the last block written
    std::atomic<int64_t> m_callSince{0}; // steady clock (ns) at the start of the source call
    std::atomic<bool> m_failed{false};

    // Feeder-thread state.
    uint32_t m_gen = 0;
    int64_t m_pos = 0;
    bool m_ended = false;
    bool m_seekFailed = false;

    std::mutex m_mutex;
    std::condition_variable m_wakeCv; // feeder waits for work
    std::condition_variable m_dataCv; // offline render waits for blocks
    bool m_workPending = false;
    bool m_quit = false;
    bool m_abandoned = false;
    std::vector<float> m_cacheScratch; // a jump cache is decoded here, then copied
    std::deque<JumpCache*> m_requests;
    JumpCache* m_filling = nullptr;

    std::thread m_thread;
};
