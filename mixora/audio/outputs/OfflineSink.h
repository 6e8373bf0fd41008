// Renders the mix to a WAV file as fast as the CPU allows, on the caller's
// thread, block by block. Its frame count is the time of the run: a simulated
// AudioClock attached to it advances only as it renders, and its timers fire
// exactly at their due frames, so a whole transition renders the same each time.
#pragma once

#include "AudioSink.h"

#include <QFile>
#include <vector>

class AudioClock;

class OfflineSink : public AudioSink {
public:
    // 32-bit float keeps the mix exactly as rendered, peaks above full scale
    // included; 16-bit PCM is clipped to full scale and rounded.
    enum class Format { Float32, Int16 };

    // An empty path renders without writing anything (a measuring run).
    explicit OfflineSink(const QString& path, int channels = 2, Format format = Format::Float32,
                         int sampleRate = 48000);
    ~OfflineSink() override;

    // Attaches a simulated clock of the same sample rate, which this output
    // then drives. Returns false (and attaches nothing) for a real-time clock
    // or another rate.
    bool setClock(AudioClock* clock);
    // The largest number of frames per render call (1024 unless set).
    void setBlockFrames(int frames);

    // Creates the file and writes its header; frames rendered go on counting
    // from where an earlier run stopped.
    bool start(AudioRenderer* renderer) override;
    // Writes what is left, completes the header and closes the file. After a failed write the
    // file holds the whole frames that reached it, and its header says so.
    void stop() override;
    bool isRunning() const override { return m_renderer != nullptr; }

    // Renders and writes `frames` frames (or `ms` milliseconds, rounded half up
    // to frames). Blocks are cut at the due frames of the clock's timers, which
    // fire in between; a timer that stops the output ends the call there.
    // False when not started or when the file cannot be written (lastError()
    // says why).
    bool renderFrames(int64_t frames);
    bool renderFor(int64_t ms);

    int sampleRate() const override { return m_rate; }
    int channels() const override { return m_channels; }
    int latencyMs() const override { return 0; }
    int64_t framesRendered() const override { return m_frames; }
    QString lastError() const override { return m_error; }

    // Frames in the file so far (exact once stopped).
    int64_t framesWritten() const { return m_dataBytes / (bytesPerSample() * m_channels); }

    QString path() const { return m_path; }
    Format format() const { return m_format; }

private:
    bool renderBlock(int frames);
    bool writeHeader();
    bool flushPending();
    int bytesPerSample() const { return m_format == Format::Float32 ? 4 : 2; }

    const QString m_path;
    const int m_channels;
    const Format m_format;
    const int m_rate;
    int m_blockFrames = 1024;
    AudioClock* m_clock = nullptr;
    AudioRenderer* m_renderer = nullptr;
    QFile m_file;
    std::vector<float> m_buffer;
    std::vector<int16_t> m_pcm;
    int64_t m_frames = 0;
    // Audio is written in pieces of about this size.
    static constexpr int kFlushBytes = 64 * 1024;
    QByteArray m_pending;    // rendered audio not yet written
    int64_t m_dataBytes = 0; // audio bytes in the current file
    int m_headerBytes = 0;
    QString m_error;
};
