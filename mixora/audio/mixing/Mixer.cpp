/*
 * Drains the committed command queue at the start of each render call, then clears the output and
 * lets every voice add into it in chunks of at most Voice::kMaxFrames, each stamped with its
 * output frame. Afterwards it publishes the frame clock, and it publishes the last applied
 * sequence number so the owner can tell what took effect.
 */
#include "Mixer.h"

#include <algorithm>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

// Denormal numbers (the dying tails of filters and fades) can make floating
// point arithmetic many times slower; while mixing they count as zero.
class FlushDenormals {
public:
#if defined(__SSE__)
    // The saved control word is restored when the object leaves scope, so flushing lasts for one
    // render call only.
    FlushDenormals() : m_saved(_mm_getcsr()) {
        _mm_setcsr(m_saved | 0x8040);
    } // FTZ | DAZ
    ~FlushDenormals() {
        _mm_setcsr(m_saved);
    }

private:
    unsigned m_saved;
#endif
};

} // namespace

Mixer::Mixer(int outputRate) : m_rate(outputRate) {}

bool Mixer::stage(MixCommand command) {
    // The number is taken before staging but consumed only on success, so a full queue leaves no
    // gap in the numbering.
    command.seq = m_nextSeq;
    if (!m_commands.stage(command))
        return false;
    ++m_nextSeq;
    return true;
}

void Mixer::applyWhileStopped() {
    applyCommands();
}

void Mixer::applyCommands() {
    MixCommand c;
    uint64_t last = 0;
    while (m_commands.pop(c)) {
        apply(c);
        last = c.seq;
    }
    // Sequence numbers start at 1, so an empty drain leaves last at 0 and applied() unchanged.
    if (last != 0)
        m_applied.store(last, std::memory_order_release);
}

void Mixer::apply(const MixCommand& c) {
    Voice* v = c.voice;
    switch (c.type) {
    case MixCommand::Type::Add:
        // Once 64 voices are present, a further Add is dropped without notice.
        if (m_voiceCount < kMaxVoices)
            m_voices[m_voiceCount++] = v;
        break;
    case MixCommand::Type::Remove:
        for (int i = 0; i < m_voiceCount; ++i) {
            if (m_voices[i] == v) {
                // The last voice fills the hole, so mixing order is not kept; only the first match
                // is removed.
                m_voices[i] = m_voices[--m_voiceCount];
                break;
            }
        }
        break;
    case MixCommand::Type::Play:
        v->play(c.u);
        break;
    case MixCommand::Type::Pause:
        v->pause();
        break;
    case MixCommand::Type::Stop:
        v->stop();
        break;
    case MixCommand::Type::Rate:
        v->setRate(c.a, c.i);
        break;
    case MixCommand::Type::Volume:
        v->setVolume(c.a, c.i);
        break;
    case MixCommand::Type::Pan:
        v->setPan(c.a, c.i);
        break;
    case MixCommand::Type::Gain:
        v->setGain(float(c.a), float(c.b));
        break;
    case MixCommand::Type::Tempo:
        v->setTempo(c.a);
        break;
    case MixCommand::Type::Eq:
        v->setEq(c.i, c.eq);
        break;
    case MixCommand::Type::Speakers:
        v->setSpeakers(SpeakerPair(c.i));
        break;
    case MixCommand::Type::AddSync:
        v->addSync(c.sync);
        break;
    case MixCommand::Type::RemoveSync:
        v->removeSync(c.u);
        break;
    }
}

void Mixer::render(float* out, int frames, int channels) {
    const FlushDenormals flush;
    applyCommands();
    std::fill(out, out + size_t(frames) * size_t(std::max(channels, 0)), 0.0f);
    const int64_t clock = m_frames.load(std::memory_order_relaxed);
    // With fewer than two channels the output stays silent, since each voice writes a left and a
    // right channel.
    if (channels >= 2) {
        for (int done = 0; done < frames;) {
            // For example, 1000 frames with a chunk limit of L=600 give passes of 600 and 400; the
            // second writes from out + 600 * channels at clock + 600.
            const int n = std::min(frames - done, Voice::kMaxFrames);
            for (int i = 0; i < m_voiceCount; ++i)
                m_voices[i]->render(out + size_t(done) * channels, n, channels, clock + done,
                                    m_events);
            done += n;
        }
    }
    // The clock advances even for silent mono output; the release store makes the rendered frames
    // visible before the new count.
    m_frames.store(clock + frames, std::memory_order_release);
}
