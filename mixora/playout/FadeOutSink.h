// An output in front of another that can fade the whole mix out to silence: the end of a
// render, and the end of a playout asked for by SIGINT or SIGTERM. The fade is applied to the
// mixed frames on the output's own thread, so it is exact to the frame whatever the mixer
// does meanwhile, and it never blocks or allocates there.
#pragma once

#include "AudioSink.h"

#include <atomic>
#include <memory>

class FadeOutSink : public AudioSink, private AudioRenderer {
public:
    explicit FadeOutSink(std::unique_ptr<AudioSink> inner);
    ~FadeOutSink() override;

    // The output behind this one.
    AudioSink& inner() { return *m_inner; }

    // From the next frame rendered, the mix falls in a straight line to silence over `frames`
    // frames and stays silent. Asked again, nothing changes.
    void fadeOut(int64_t frames);
    // The fade has reached silence.
    bool faded() const { return m_faded.load(); }

    bool start(AudioRenderer* renderer) override;
    void stop() override { m_inner->stop(); }
    bool isRunning() const override { return m_inner->isRunning(); }
    int sampleRate() const override { return m_inner->sampleRate(); }
    int channels() const override { return m_inner->channels(); }
    int latencyMs() const override { return m_inner->latencyMs(); }
    int64_t framesRendered() const override { return m_inner->framesRendered(); }
    QString lastError() const override { return m_inner->lastError(); }

private:
    void render(float* out, int frames, int channels) override;

    std::unique_ptr<AudioSink> m_inner;
    AudioRenderer* m_renderer = nullptr;
    std::atomic<int64_t> m_fadeFrames{0}; // 0: no fade asked for
    std::atomic<bool> m_faded{false};
    // Output thread only.
    int64_t m_position = 0;
    int64_t m_fadeStart = -1;
};
