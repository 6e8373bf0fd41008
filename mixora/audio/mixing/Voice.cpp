#include "Voice.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kInputFrames = 2048;    // reader scratch
constexpr int kTempoFeedFrames = 256; // frames handed to the tempo changer at once
// A decaying copy of the last output bridges a jump in the audio (seek,
// underrun): about -60 dB after 3 ms at 48 kHz.
constexpr float kTailDecay = 0.953f;
const float kZeros[kTempoFeedFrames * 2] = {};

} // namespace

void speakerChannels(SpeakerPair pair, int channels, int* left, int* right) {
    *left = 0;
    *right = 1;
    if (pair == SpeakerPair::Rear && channels >= 4) {
        *left = 2;
        *right = 3;
    } else if (pair == SpeakerPair::CentreLfe && channels >= 6) {
        *left = 4;
        *right = 5;
    }
}

Voice::Voice(std::unique_ptr<AudioSource> source, const Config& config)
    : m_config(config), m_eq(config.outputRate), m_inBuf(new float[kInputFrames * 2]),
      m_history(new History[kHistory]) {
    const int rate = source->sampleRate() > 0 ? source->sampleRate() : config.outputRate;
    m_feeder = std::make_unique<VoiceFeeder>(std::move(source));
    m_clock.rate = m_clock.rateTarget = rate;
    m_volume.set(1.0f, 0);
    m_pan.set(0.0f, 0);
    m_gainL.set(1.0f, 0);
    m_gainR.set(1.0f, 0);
    m_fade.set(0.0f, 0);

    if (config.tempo) {
        m_tempo = std::make_unique<soundtouch::SoundTouch>();
        m_tempo->setChannels(2);
        m_tempo->setSampleRate(uint(rate));
        // The time stretcher sizes its buffers by the tempo; running it once
        // across the whole range here means the render thread never makes
        // it allocate.
        for (double tempo : {0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0}) {
            m_tempo->setTempo(tempo);
            for (int i = 0; i < 32; ++i) {
                m_tempo->putSamples(kZeros, kTempoFeedFrames);
                while (m_tempo->receiveSamples(m_inBuf.get(), kInputFrames) > 0) {
                }
            }
        }
        m_tempo->clear();
        m_tempo->setTempo(1.0);
    }
    m_expect = m_feeder->target();
    m_ownerTarget.store(m_expect);
    m_followedTarget.store(m_expect);
    resetAt(0);
}

Voice::~Voice() {
    // A decoder stuck in a library call would hold the owner thread here for
    // as long as it is stuck: its feeder is left to end by itself instead.
    if (m_feeder && m_feeder->stuckForMs() > kAbandonStuckMs)
        VoiceFeeder::abandon(std::move(m_feeder));
}

// ---------------------------------------------------------------- commands

void Voice::play(uint32_t serial) {
    m_playSerial = serial;
    m_stalledFrames = 0;
    if (m_run == Run::Idle)
        m_fade.set(0.0f, 0);
    m_fade.set(1.0f, kRampFrames);
    m_run = Run::Playing;
}

void Voice::pause() {
    if (m_run == Run::Idle)
        return;
    if (m_fade.value == 0.0f) {
        // Not heard yet (a play and a pause in the same batch): stay exactly
        // where it is.
        m_fade.set(0.0f, 0);
        m_run = Run::Idle;
        return;
    }
    m_fade.set(0.0f, kRampFrames);
    m_run = Run::FadingOut;
}

void Voice::stop() {
    pause();
}

void Voice::setRate(double hz, int slideFrames) {
    hz = std::clamp(hz, 1.0, m_config.outputRate * Resampler::kMaxStep);
    const double now = timeOf(m_clock);
    m_clock.base = m_clock.t = now;
    m_clock.count = 0;
    m_clock.rateTarget = hz;
    if (slideFrames <= 0) {
        m_clock.rate = hz;
        m_clock.rateLeft = 0;
    } else {
        m_clock.rateStep = (hz - m_clock.rate) / slideFrames;
        m_clock.rateLeft = slideFrames;
    }
}

double Voice::tick(Clock& c) const {
    const double step = c.rate / m_config.outputRate;
    if (c.rateLeft == 0) {
        ++c.count;
        return step;
    }
    c.t += step;
    if (--c.rateLeft == 0) {
        c.rate = c.rateTarget;
        c.base = c.t;
        c.count = 0;
    } else {
        c.rate += c.rateStep;
    }
    return step;
}

// Volume, pan and gain changes without a slide still glide over a few
// milliseconds: a step in the level would click.
void Voice::setVolume(double volume, int slideFrames) {
    m_volume.set(float(std::clamp(volume, 0.0, 2.0)), std::max(slideFrames, kRampFrames));
}

void Voice::setPan(double pan, int slideFrames) {
    m_pan.set(float(std::clamp(pan, -1.0, 1.0)), std::max(slideFrames, kRampFrames));
}

void Voice::setGain(float left, float right) {
    m_gainL.set(left, kRampFrames);
    m_gainR.set(right, kRampFrames);
}

void Voice::setTempo(double ratio) {
    if (!m_tempo)
        return;
    ratio = std::clamp(ratio, 0.5, 2.0);
    if (ratio == m_tempoRatio)
        return;
    // Output already made or waiting in the changer keeps the old tempo.
    const double at = double(m_resampler.inputEnd() + m_tempo->numSamples());
    const TempoAnchor& last = m_anchors[(m_anchorCount - 1) % kAnchors];
    TempoAnchor next;
    next.output = at;
    next.input = last.input + (at - last.output) * last.tempo;
    next.tempo = ratio;
    m_tempoRatio = ratio;
    m_tempo->setTempo(ratio);
    // The stretcher copies whole sequences from a sliding input window; over
    // a sequence its output lags the ideal position by (1 - tempo) * length / 2
    // on average.
    next.offset = (1.0 - ratio) * m_tempo->getSetting(SETTING_NOMINAL_OUTPUT_SEQUENCE) / 2.0;
    m_anchors[(m_anchorCount++) % kAnchors] = next;
}

bool Voice::addSync(const Sync& sync) {
    if (m_syncCount >= kMaxSyncs)
        return false;
    if (sync.kind == SyncKind::Loop && (sync.jumpTo < 0 || sync.jumpTo >= sync.frame))
        return false;
    m_syncs[m_syncCount++] = sync;
    return true;
}

void Voice::removeSync(uint32_t id) {
    // A cache being read stays in use until the reader leaves it (the owner
    // frees it only then): what it holds is still the right audio.
    for (int i = 0; i < m_syncCount; ++i) {
        if (m_syncs[i].id == id) {
            m_syncs[i] = m_syncs[--m_syncCount];
            return;
        }
    }
}

// ---------------------------------------------------------------- reading

void Voice::seek(int64_t frame) {
    frame = std::clamp<int64_t>(frame, 0, m_feeder->lengthFrames());
    m_ownerSeekFrame.store(frame, std::memory_order_release);
    m_ownerTarget.store(m_feeder->seek(frame), std::memory_order_release);
}

void Voice::followTarget(int64_t outputFrame) {
    const uint64_t target = m_feeder->target();
    if (target == m_expect)
        return;
    // The owner moved the ring. What was playing is cut: a decaying copy of
    // the last output hides the step and the new audio ramps in.
    if (m_run != Run::Idle) {
        m_tailL = m_lastL;
        m_tailR = m_lastR;
        if (m_run == Run::Playing) {
            m_fade.set(0.0f, 0);
            m_fade.set(1.0f, kRampFrames);
        } else {
            m_fade.set(0.0f, 0);
            m_run = Run::Idle;
        }
    }
    m_expect = target;
    resetAt(VoiceFeeder::targetFrame(target));
    ++m_seekEpoch;
    m_followedTarget.store(target, std::memory_order_release);
    const double pos = currentPosition();
    pushHistory(outputFrame, 0, pos, pos, 0.0f);
}

void Voice::resetAt(int64_t frame) {
    frame = std::min(frame, m_feeder->lengthFrames());
    m_resampler.reset();
    if (m_tempo)
        m_tempo->clear();
    m_clock.base = m_clock.t = 0;
    m_clock.count = 0;
    m_readIndex = 0;
    m_srcNext = frame;
    m_eof = false;
    m_eofIndex = INT64_MAX;
    m_blockOffset = 0;
    m_cache = nullptr;
    m_cacheInUse.store(nullptr, std::memory_order_release);
    m_segmentCount = 0;
    addSegment(0, frame);
    m_anchorCount = 0;
    TempoAnchor first;
    first.tempo = m_tempoRatio;
    if (m_tempo)
        first.offset =
            (1.0 - m_tempoRatio) * m_tempo->getSetting(SETTING_NOMINAL_OUTPUT_SEQUENCE) / 2.0;
    m_anchors[m_anchorCount++] = first;
    // A position sync exactly at the frame sought fires when it is played.
    m_lastPos = double(frame) - 0.5;
}

void Voice::dropStaleBlocks() {
    const uint32_t gen = VoiceFeeder::targetGen(m_expect);
    while (const AudioBlock* block = m_feeder->front()) {
        if (block->gen == gen)
            break;
        m_feeder->pop();
        m_blockOffset = 0;
    }
}

void Voice::retarget(int64_t frame) {
    frame = std::min(frame, m_feeder->lengthFrames());
    uint64_t now = 0;
    if (m_feeder->retarget(m_expect, frame, &now)) {
        m_expect = now;
        m_blockOffset = 0;
        if (m_config.offline)
            m_feeder->wake();
    }
    // Otherwise the owner sought meanwhile; the next render follows that.
}

bool Voice::ringAt(int64_t frame) {
    dropStaleBlocks();
    const AudioBlock* block = m_feeder->front();
    return block != nullptr && block->start + m_blockOffset == frame;
}

void Voice::spliceLoop(const Sync& loop) {
    const int64_t start = std::min(loop.jumpTo, m_feeder->lengthFrames());
    // A loop ending at the end of the song goes on instead of ending.
    m_eof = false;
    m_eofIndex = INT64_MAX;
    m_srcNext = start;
    addSegment(m_readIndex, start);
    const JumpCache* cache = loop.cache;
    if (cache != nullptr && cache->ready.load(std::memory_order_acquire) && cache->filled > 0 &&
        cache->start == start) {
        m_cache = cache;
        m_cacheInUse.store(cache, std::memory_order_release);
        // A loop no longer than the cache plays from the cache alone, and the
        // ring already holds what follows the loop's end: leave it there.
        const int64_t resume = start + cache->filled;
        if (!ringAt(resume))
            retarget(resume);
    } else {
        // Not decoded yet (a loop set just before its end): a plain jump,
        // which waits for the feeder.
        m_cache = nullptr;
        m_cacheInUse.store(nullptr, std::memory_order_release);
        retarget(start);
    }
    if (m_events != nullptr && loop.report)
        fire(loop, m_renderFrame);
}

int Voice::readSource(float* out, int frames) {
    int got = 0;
    while (got < frames) {
        const Sync* loop = nullptr;
        int64_t nextLoopEnd = INT64_MAX;
        for (int i = 0; i < m_syncCount; ++i) {
            const Sync& s = m_syncs[i];
            if (s.kind != SyncKind::Loop)
                continue;
            if (s.frame == m_srcNext) {
                loop = &s;
                break;
            }
            if (s.frame > m_srcNext)
                nextLoopEnd = std::min(nextLoopEnd, s.frame);
        }
        if (loop != nullptr) {
            // A one-pass loop leaves the voice as it jumps, in the same step, so nothing
            // the owner does meanwhile can make it jump twice.
            const Sync hit = *loop;
            if (hit.once)
                removeSync(hit.id);
            spliceLoop(hit);
            continue;
        }
        if (m_eof)
            break;
        const int64_t limit = std::min<int64_t>(frames - got, nextLoopEnd - m_srcNext);

        if (m_cache != nullptr) {
            const int64_t at = m_srcNext - m_cache->start;
            const int64_t avail = m_cache->filled - at;
            if (avail > 0) {
                const int64_t n = std::min(limit, avail);
                std::memcpy(out + 2 * got, m_cache->data.get() + 2 * at,
                            size_t(n) * 2 * sizeof(float));
                got += int(n);
                m_srcNext += n;
                m_readIndex += n;
                continue;
            }
            m_cache = nullptr;
            m_cacheInUse.store(nullptr, std::memory_order_release);
        }

        dropStaleBlocks();
        const AudioBlock* block = m_feeder->front();
        if (block == nullptr)
            break;
        if (block->start + m_blockOffset != m_srcNext) {
            // Not the audio that follows (cannot happen with an exact source);
            // never play it.
            m_feeder->pop();
            m_blockOffset = 0;
            continue;
        }
        const int64_t n = std::min<int64_t>(limit, block->frames - m_blockOffset);
        std::memcpy(out + 2 * got, block->data + 2 * m_blockOffset, size_t(n) * 2 * sizeof(float));
        got += int(n);
        m_srcNext += n;
        m_readIndex += n;
        m_blockOffset += int(n);
        if (m_blockOffset == block->frames) {
            if (block->end) {
                m_eof = true;
                m_eofIndex = m_readIndex;
            }
            m_feeder->pop();
            m_blockOffset = 0;
        }
    }
    return got;
}

bool Voice::fillRaw(int64_t needed) {
    while (m_resampler.inputEnd() < needed) {
        const int want = int(std::min<int64_t>(
            {needed - m_resampler.inputEnd(), kInputFrames, int64_t(m_resampler.space())}));
        if (want <= 0)
            return false;
        const int got = readSource(m_inBuf.get(), want);
        m_resampler.push(m_inBuf.get(), got);
        if (got < want) {
            if (!m_eof)
                return false;
            // Past the end the filter reads silence.
            m_resampler.pushSilence(want - got);
        }
    }
    return true;
}

bool Voice::fillTempo(int64_t needed) {
    while (m_resampler.inputEnd() < needed) {
        const int want = int(std::min<int64_t>(
            {needed - m_resampler.inputEnd(), kInputFrames, int64_t(m_resampler.space())}));
        if (want <= 0)
            return false;
        if (m_tempo->numSamples() > 0) {
            const uint n = m_tempo->receiveSamples(m_inBuf.get(), uint(want));
            m_resampler.push(m_inBuf.get(), int(n));
            continue;
        }
        const int got = readSource(m_inBuf.get(), kTempoFeedFrames);
        if (got > 0)
            m_tempo->putSamples(m_inBuf.get(), uint(got));
        if (got < kTempoFeedFrames) {
            if (!m_eof)
                return false;
            // Silence pushes the last of the song through the stretcher.
            m_tempo->putSamples(kZeros, uint(kTempoFeedFrames - got));
        }
    }
    return true;
}

bool Voice::fillInput(int64_t needed) {
    for (;;) {
        if (m_tempo ? fillTempo(needed) : fillRaw(needed))
            return true;
        // Offline renders must not depend on how fast the feeder runs: wait,
        // unless the decoder has been stuck in one call for so long that it
        // is not going to come back.
        if (!m_config.offline || m_feeder->target() != m_expect ||
            m_feeder->stuckForMs() > kOfflineStallMs)
            return false;
        m_feeder->wake();
        m_feeder->waitForData(20);
    }
}

// ---------------------------------------------------------------- positions

void Voice::addSegment(int64_t index, int64_t source) {
    m_segments[(m_segmentCount++) % kSegments] = Segment{index, source};
}

double Voice::readerIndex(double t) const {
    if (!m_tempo)
        return t;
    const int count = std::min(m_anchorCount, kAnchors);
    for (int i = 0; i < count; ++i) {
        const TempoAnchor& a = m_anchors[(m_anchorCount - 1 - i) % kAnchors];
        if (a.output <= t || i == count - 1)
            return a.input + (t - a.output) * a.tempo + a.offset;
    }
    return t;
}

double Voice::sourceAt(double index) const {
    const int count = std::min(m_segmentCount, kSegments);
    for (int i = 0; i < count; ++i) {
        const Segment& s = m_segments[(m_segmentCount - 1 - i) % kSegments];
        if (double(s.index) <= index || i == count - 1)
            return double(s.source) + (index - double(s.index));
    }
    return index;
}

double Voice::currentPosition() const {
    const double r = readerIndex(timeOf(m_clock));
    if (r >= double(m_eofIndex))
        return sourceAt(double(m_eofIndex));
    return sourceAt(r);
}

void Voice::fire(const Sync& sync, int64_t outputFrame) {
    RenderEvent event;
    event.stream = m_config.stream;
    event.sync = sync.id;
    event.frame = outputFrame;
    event.waitUntilHeard = sync.kind == SyncKind::Position || sync.kind == SyncKind::End;
    if (!m_events->push(event))
        m_droppedEvents.fetch_add(1, std::memory_order_relaxed);
}

// The song is over here: its end events fire and the voice rests.
void Voice::endSong(int64_t outputFrame) {
    for (int i = 0; i < m_syncCount;) {
        if (m_syncs[i].kind == SyncKind::End) {
            fire(m_syncs[i], outputFrame);
            m_syncs[i] = m_syncs[--m_syncCount];
            continue;
        }
        ++i;
    }
    m_run = Run::Idle;
    m_fade.set(0.0f, 0);
    m_tailL = m_tailR = 0.0f;
    m_lastL = m_lastR = 0.0f;
    m_endedSerial.store(m_playSerial, std::memory_order_release);
}

// ---------------------------------------------------------------- render

void Voice::render(float* out, int frames, int channels, int64_t outputFrame,
                   RenderEventQueue& events) {
    followTarget(outputFrame);
    if (m_run == Run::Idle) {
        dropStaleBlocks();
        return;
    }
    frames = std::min(frames, kMaxFrames);
    m_events = &events;
    m_renderFrame = outputFrame;

    // Input positions of the output frames; the rate may slide on every frame.
    Clock clock = m_clock;
    double maxStep = 0;
    for (int k = 0; k < frames; ++k) {
        m_times[k] = timeOf(clock);
        maxStep = std::max(maxStep, tick(clock));
    }

    const int64_t needed = int64_t(std::floor(m_times[frames - 1])) + Resampler::kHalf + 1;
    if (!fillInput(needed)) {
        // The feeder is late: silence (bridged by the tail) without moving on.
        m_underruns.fetch_add(1, std::memory_order_relaxed);
        int left, right;
        speakerChannels(m_config.speakers, channels, &left, &right);
        for (int k = 0; k < frames; ++k) {
            out[k * channels + left] += m_tailL;
            out[k * channels + right] += m_tailR;
            m_tailL *= kTailDecay;
            m_tailR *= kTailDecay;
        }
        m_lastL = m_lastR = 0.0f;
        m_fade.set(0.0f, 0);
        if (m_run == Run::Playing)
            m_fade.set(1.0f, kRampFrames);
        else
            m_run = Run::Idle;
        const double pos = currentPosition();
        pushHistory(outputFrame, frames, pos, pos, 0.0f);
        // A decoder that delivers nothing for seconds on end has stalled (or
        // hangs in a library): the song ends here, as if it had run out, so
        // that whoever waits for its end moves on.
        if (m_run == Run::Playing) {
            m_stalledFrames += frames;
            if (m_stalledFrames >= int64_t(kStallSeconds) * m_config.outputRate) {
                m_stalls.fetch_add(1, std::memory_order_acq_rel);
                endSong(outputFrame + frames);
            }
        }
        m_events = nullptr;
        return;
    }
    m_stalledFrames = 0;
    m_resampler.read(m_times, frames, maxStep, m_outBuf);

    // The song ends at the first frame past its last one.
    int end = frames;
    if (m_eofIndex != INT64_MAX) {
        for (int k = 0; k < frames; ++k) {
            if (readerIndex(m_times[k]) >= double(m_eofIndex)) {
                end = k;
                break;
            }
        }
    }
    // A fade-out ends the piece early; what comes after is played on resume.
    const int played = m_run == Run::FadingOut ? std::min(end, m_fade.left) : end;

    // Position syncs fire on the first frame at or past their frame, when
    // playback got there by playing rather than by a seek or a loop's jump.
    // Source positions of single frames are worked out only for them.
    bool positional = false;
    for (int i = 0; i < m_syncCount; ++i)
        positional = positional || m_syncs[i].kind == SyncKind::Position ||
                     m_syncs[i].kind == SyncKind::MixTime;
    if (positional) {
        for (int k = 0; k < played; ++k)
            m_positions[k] = sourceAt(readerIndex(m_times[k]));
    }
    for (int k = 0; k < played && positional && m_syncCount > 0; ++k) {
        const double pos = m_positions[k];
        const double prev = k > 0 ? m_positions[k - 1] : m_lastPos;
        for (int i = 0; i < m_syncCount;) {
            const Sync& s = m_syncs[i];
            if ((s.kind == SyncKind::Position || s.kind == SyncKind::MixTime) &&
                prev < double(s.frame) && double(s.frame) <= pos) {
                fire(s, outputFrame + k);
                m_syncs[i] = m_syncs[--m_syncCount];
                continue;
            }
            ++i;
        }
    }
    const double posStart = played > 0 ? sourceAt(readerIndex(m_times[0])) : 0.0;
    if (played > 0)
        m_lastPos =
            positional ? m_positions[played - 1] : sourceAt(readerIndex(m_times[played - 1]));

    m_eq.process(m_outBuf, played);
    float peak = 0.0f;
    for (int k = 0; k < played; ++k) {
        m_outBuf[2 * k] *= m_gainL.next();
        m_outBuf[2 * k + 1] *= m_gainR.next();
        peak = std::max(peak, std::abs(m_outBuf[2 * k]));
    }

    int left, right;
    speakerChannels(m_config.speakers, channels, &left, &right);
    for (int k = 0; k < played; ++k) {
        const float fade = m_fade.next();
        const float volume = m_volume.next();
        const float pan = m_pan.next();
        const float gl = volume * std::min(1.0f, 1.0f - pan) * fade;
        const float gr = volume * std::min(1.0f, 1.0f + pan) * fade;
        float l = m_outBuf[2 * k] * gl;
        float r = m_outBuf[2 * k + 1] * gr;
        if (m_tailL != 0.0f || m_tailR != 0.0f) {
            l += m_tailL;
            r += m_tailR;
            m_tailL *= kTailDecay;
            m_tailR *= kTailDecay;
            if (std::abs(m_tailL) + std::abs(m_tailR) < 1e-6f)
                m_tailL = m_tailR = 0.0f;
        }
        out[k * channels + left] += l;
        out[k * channels + right] += r;
        m_lastL = l;
        m_lastR = r;
    }
    if (m_run == Run::FadingOut && m_fade.left == 0) {
        // Faded out: paused here, the next play goes on from this frame.
        m_run = Run::Idle;
        m_lastL = m_lastR = 0.0f;
    }

    if (end < frames && played == end)
        endSong(outputFrame + end); // ran into the end of the song

    if (played == frames) {
        m_clock = clock;
    } else {
        for (int k = 0; k < played; ++k)
            tick(m_clock);
    }
    m_resampler.discardBefore(timeOf(m_clock));
    const double posEnd = currentPosition();
    pushHistory(outputFrame, played, played > 0 ? posStart : posEnd, posEnd, peak);
    m_events = nullptr;
}

// ---------------------------------------------------------------- history

void Voice::pushHistory(int64_t outputFrame, int frames, double posStart, double posEnd,
                        float peak) {
    const uint64_t index = m_historyCount.load(std::memory_order_relaxed);
    History& h = m_history[index % kHistory];
    h.seq.store(2 * index + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    h.outputFrame.store(outputFrame, std::memory_order_relaxed);
    h.frames.store(frames, std::memory_order_relaxed);
    h.seekEpoch.store(m_seekEpoch, std::memory_order_relaxed);
    h.posStart.store(posStart, std::memory_order_relaxed);
    h.posEnd.store(posEnd, std::memory_order_relaxed);
    h.peak.store(peak, std::memory_order_relaxed);
    h.seq.store(2 * index + 2, std::memory_order_release);
    m_historyCount.store(index + 1, std::memory_order_release);
}

bool Voice::readHistory(uint64_t index, int64_t* outputFrame, int* frames, uint32_t* epoch,
                        double* posStart, double* posEnd, float* peak) const {
    const History& h = m_history[index % kHistory];
    const uint64_t before = h.seq.load(std::memory_order_acquire);
    *outputFrame = h.outputFrame.load(std::memory_order_relaxed);
    *frames = h.frames.load(std::memory_order_relaxed);
    *epoch = h.seekEpoch.load(std::memory_order_relaxed);
    *posStart = h.posStart.load(std::memory_order_relaxed);
    *posEnd = h.posEnd.load(std::memory_order_relaxed);
    *peak = h.peak.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    const uint64_t after = h.seq.load(std::memory_order_relaxed);
    return before == after && before == 2 * index + 2;
}

double Voice::positionAt(int64_t outputFrame) const {
    if (m_followedTarget.load(std::memory_order_acquire) !=
        m_ownerTarget.load(std::memory_order_acquire))
        return double(m_ownerSeekFrame.load(std::memory_order_acquire));
    const uint64_t count = m_historyCount.load(std::memory_order_acquire);
    if (count == 0)
        return double(m_ownerSeekFrame.load(std::memory_order_acquire));

    int64_t frame;
    int frames;
    uint32_t epoch, newestEpoch = 0;
    double posStart, posEnd;
    float peak;
    double result = 0;
    const uint64_t oldest = count > uint64_t(kHistory) - 8 ? count - (kHistory - 8) : 0;
    for (uint64_t i = count; i-- > oldest;) {
        if (!readHistory(i, &frame, &frames, &epoch, &posStart, &posEnd, &peak))
            break;
        if (i == count - 1) {
            newestEpoch = epoch;
            if (outputFrame >= frame + frames)
                return posEnd;
        } else if (epoch != newestEpoch) {
            break; // before the last seek: report where the seek went
        }
        if (outputFrame >= frame) {
            if (frames == 0)
                return posEnd;
            const double k = std::min(1.0, double(outputFrame - frame) / frames);
            return posStart + k * (posEnd - posStart);
        }
        result = posStart;
    }
    return result;
}

float Voice::peakAt(int64_t outputFrame, int windowFrames) const {
    const uint64_t count = m_historyCount.load(std::memory_order_acquire);
    const uint64_t oldest = count > uint64_t(kHistory) - 8 ? count - (kHistory - 8) : 0;
    float result = 0.0f;
    int64_t frame;
    int frames;
    uint32_t epoch;
    double posStart, posEnd;
    float peak;
    for (uint64_t i = count; i-- > oldest;) {
        if (!readHistory(i, &frame, &frames, &epoch, &posStart, &posEnd, &peak))
            break;
        if (frame + frames <= outputFrame - windowFrames)
            break;
        if (frame <= outputFrame)
            result = std::max(result, peak);
    }
    return result;
}
