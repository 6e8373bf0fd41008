/*
 * Plays the mix on a PortAudio output device as a 32-bit float stream. Its callback asks the
 * renderer for each block on PortAudio's own thread. PortAudioSession keeps PortAudio initialised:
 * acquire hands out the one live session, and Pa_Terminate runs when its last holder lets go. A
 * sink holds the session from open to close, and calls go open, then start with a renderer, then
 * stop or close.
 */
#include "PortAudioSink.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <portaudio.h>

namespace {
// Serialises acquire's check and Pa_Initialize with the destructor's Pa_Terminate.
std::mutex sessionMutex;
// Weak, so only the sinks' shared pointers keep PortAudio initialised; once all are gone lock()
// yields null and the next acquire initialises again.
std::weak_ptr<PortAudioSession> currentSession;

QString paText(PaError e) {
    return QString::fromUtf8(Pa_GetErrorText(e));
}
} // namespace

std::shared_ptr<PortAudioSession> PortAudioSession::acquire(QString* error) {
    std::lock_guard lock(sessionMutex);
    if (auto s = currentSession.lock())
        return s;
    const PaError e = Pa_Initialize();
    if (e != paNoError) {
        if (error)
            *error = QStringLiteral("PortAudio: %1").arg(paText(e));
        return {};
    }
    std::shared_ptr<PortAudioSession> s(new PortAudioSession);
    currentSession = s;
    return s;
}

PortAudioSession::~PortAudioSession() {
    std::lock_guard lock(sessionMutex);
    Pa_Terminate();
}

struct PortAudioCallback {
    static int run(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags, void* user) {
        // user is the sink passed to Pa_OpenStream in open; output takes frames × m_channels
        // interleaved floats.
        auto* sink = static_cast<PortAudioSink*>(user);
        auto* out = static_cast<float*>(output);
        // PortAudio's callback frame count is not bounded by the buffer we
        // asked for; render whatever it wants in one call.
        sink->m_renderer->render(out, int(frames), sink->m_channels);
        // Relaxed is enough: the counter orders no other data and is only read by framesRendered.
        sink->m_frames.fetch_add(int64_t(frames), std::memory_order_relaxed);
        return paContinue;
    }
};

PortAudioSink::PortAudioSink() = default;

PortAudioSink::~PortAudioSink() {
    close();
}

bool PortAudioSink::open(int deviceIndex, int channels, int bufferMs, int sampleRate) {
    // Reopening drops the old stream and session first; if this sink held the only session,
    // PortAudio is terminated and initialised again.
    close();
    m_error.clear();
    m_session = PortAudioSession::acquire(&m_error);
    if (!m_session)
        return false;
    const PaDeviceInfo* info = deviceIndex >= 0 && deviceIndex < Pa_GetDeviceCount()
                                   ? Pa_GetDeviceInfo(deviceIndex)
                                   : nullptr;
    if (!info || info->maxOutputChannels < 1) {
        m_error = QStringLiteral("PortAudio: no output device %1").arg(deviceIndex);
        return false;
    }
    // Checked before the clamp below, so 0 or negative channels pass here and open one channel.
    if (channels > info->maxOutputChannels) {
        m_error = QStringLiteral("PortAudio: %1 has %2 output channels, %3 asked for")
                      .arg(QString::fromUtf8(info->name))
                      .arg(info->maxOutputChannels)
                      .arg(channels);
        return false;
    }
    PaStreamParameters out;
    std::memset(&out, 0, sizeof out);
    out.device = deviceIndex;
    out.channelCount = std::max(1, channels);
    out.sampleFormat = paFloat32;
    // Seconds from milliseconds, at least 1 ms: bufferMs 20 gives 0.02, 0 gives 0.001.
    out.suggestedLatency = std::max(1, bufferMs) / 1000.0;
    PaStream* stream = nullptr;
    const PaError e =
        Pa_OpenStream(&stream, nullptr, &out, sampleRate, paFramesPerBufferUnspecified, paNoFlag,
                      &PortAudioCallback::run, this);
    if (e != paNoError) {
        m_error =
            QStringLiteral("PortAudio: %1 on %2").arg(paText(e), QString::fromUtf8(info->name));
        return false;
    }
    m_stream = stream;
    m_rate = sampleRate;
    m_channels = out.channelCount;
    const PaStreamInfo* si = Pa_GetStreamInfo(stream);
    // The latency PortAudio settled on, which may differ from the one asked: 0.0213 s gives 21 ms.
    m_latencyMs = si ? int(std::lround(si->outputLatency * 1000.0)) : 0;
    return true;
}

void PortAudioSink::close() {
    // Stopped before closing, and the session released last, so PortAudio is never terminated with
    // this stream open.
    stop();
    if (m_stream) {
        Pa_CloseStream(static_cast<PaStream*>(m_stream));
        m_stream = nullptr;
    }
    m_session.reset();
}

bool PortAudioSink::start(AudioRenderer* renderer) {
    if (!m_stream) {
        m_error = QStringLiteral("PortAudio: no stream open");
        return false;
    }
    if (!renderer)
        return false;
    // Stops a running stream so the callback is not reading m_renderer while it changes.
    stop();
    m_renderer = renderer; // read by the callback only after the stream starts
    const PaError e = Pa_StartStream(static_cast<PaStream*>(m_stream));
    if (e != paNoError) {
        m_error = QStringLiteral("PortAudio: %1").arg(paText(e));
        return false;
    }
    return true;
}

void PortAudioSink::stop() {
    // Pa_IsStreamStopped gives 1 when stopped, 0 when running and a negative error code otherwise;
    // only 0 leads to Pa_StopStream.
    if (m_stream && Pa_IsStreamStopped(static_cast<PaStream*>(m_stream)) == 0)
        Pa_StopStream(static_cast<PaStream*>(m_stream));
}

bool PortAudioSink::isRunning() const {
    return m_stream && Pa_IsStreamActive(static_cast<PaStream*>(m_stream)) == 1;
}
