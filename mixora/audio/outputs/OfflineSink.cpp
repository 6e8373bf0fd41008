#include "OfflineSink.h"

#include "AudioClock.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>

namespace {
constexpr quint16 kFormatPcm = 1;
constexpr quint16 kFormatFloat = 3;
// RIFF sizes are 32-bit: stop before a file would pass 4 GB (about three hours
// of stereo float at 48 kHz) instead of writing sizes that wrap around.
constexpr int64_t kMaxDataBytes = 0xFFFFFFFFLL - 64;

void put16(QByteArray& b, quint16 v) {
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}

void put32(QByteArray& b, quint32 v) {
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}
} // namespace

OfflineSink::OfflineSink(const QString& path, int channels, Format format, int sampleRate)
    : m_path(path), m_channels(std::max(1, channels)), m_format(format),
      m_rate(sampleRate > 0 ? sampleRate : 48000) {}

OfflineSink::~OfflineSink() {
    stop();
}

bool OfflineSink::setClock(AudioClock* clock) {
    if (clock && (!clock->isSimulated() || clock->sampleRate() != m_rate))
        return false;
    m_clock = clock;
    return true;
}

void OfflineSink::setBlockFrames(int frames) {
    m_blockFrames = std::max(1, frames);
}

bool OfflineSink::start(AudioRenderer* renderer) {
    if (!renderer) {
        m_error = QStringLiteral("No renderer");
        return false;
    }
    stop();
    m_error.clear();
    m_dataBytes = 0;
    if (!m_path.isEmpty()) {
        m_file.setFileName(m_path);
        // Written without Qt's buffer: the sink keeps its own, so it always knows how much of
        // the audio reached the file, also when the disk fills up.
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            m_error = QStringLiteral("Can't create %1: %2").arg(m_path, m_file.errorString());
            return false;
        }
        if (!writeHeader()) {
            m_file.close();
            return false;
        }
    }
    m_pending.clear();
    m_pending.reserve(kFlushBytes + m_blockFrames * m_channels * bytesPerSample());
    m_buffer.assign(size_t(m_blockFrames) * m_channels, 0.0f);
    if (m_format == Format::Int16)
        m_pcm.assign(m_buffer.size(), 0);
    m_renderer = renderer;
    return true;
}

void OfflineSink::stop() {
    m_renderer = nullptr;
    if (!m_file.isOpen())
        return;
    flushPending();
    // A write that failed half-way (a full disk) may have left part of a frame: the file ends
    // after the last whole one, and the header counts exactly those.
    const int bytesPerFrame = bytesPerSample() * m_channels;
    m_dataBytes -= m_dataBytes % bytesPerFrame;
    m_file.resize(m_headerBytes + m_dataBytes);
    if (m_file.seek(0))
        writeHeader();
    m_file.close();
}

bool OfflineSink::flushPending() {
    if (m_pending.isEmpty())
        return true;
    const qint64 written = m_file.write(m_pending);
    if (written > 0)
        m_dataBytes += written;
    const bool ok = written == m_pending.size();
    if (!ok)
        m_error = QStringLiteral("Can't write %1: %2").arg(m_path, m_file.errorString());
    m_pending.clear();
    return ok;
}

bool OfflineSink::writeHeader() {
    // The plain header for integer PCM; float adds the fact chunk that
    // non-PCM formats carry.
    const bool isFloat = m_format == Format::Float32;
    const quint32 data = quint32(m_dataBytes);
    const int bytesPerFrame = bytesPerSample() * m_channels;
    QByteArray h;
    h.append("RIFF");
    put32(h, (isFloat ? 50 : 36) + data);
    h.append("WAVEfmt ");
    put32(h, isFloat ? 18 : 16);
    put16(h, isFloat ? kFormatFloat : kFormatPcm);
    put16(h, quint16(m_channels));
    put32(h, quint32(m_rate));
    put32(h, quint32(m_rate * bytesPerFrame));
    put16(h, quint16(bytesPerFrame));
    put16(h, quint16(bytesPerSample() * 8));
    if (isFloat) {
        put16(h, 0);
        h.append("fact");
        put32(h, 4);
        put32(h, data / quint32(bytesPerFrame));
    }
    h.append("data");
    put32(h, data);
    m_headerBytes = h.size();
    if (m_file.write(h) != h.size()) {
        m_error = QStringLiteral("Can't write %1: %2").arg(m_path, m_file.errorString());
        return false;
    }
    return true;
}

bool OfflineSink::renderFor(int64_t ms) {
    return renderFrames(ms / 1000 * m_rate + ((ms % 1000) * m_rate + 500) / 1000);
}

bool OfflineSink::renderFrames(int64_t frames) {
    if (!m_renderer) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("Offline output not started");
        return false;
    }
    while (frames > 0) {
        // Render up to the next timer's due frame, then let the clock fire
        // it: the timer sees exactly the frames rendered before its moment.
        int64_t step = frames;
        if (m_clock)
            step = std::min(step,
                            std::max<int64_t>(0, m_clock->nextDueFrame() - m_clock->nowFrames()));
        for (int64_t done = 0; done < step;) {
            const int n = int(std::min<int64_t>(m_blockFrames, step - done));
            if (!renderBlock(n))
                return false;
            done += n;
        }
        frames -= step;
        if (m_clock)
            m_clock->advanceTo(m_clock->nowFrames() + step);
        if (!m_renderer) // a timer stopped the output
            return true;
    }
    return true;
}

bool OfflineSink::renderBlock(int frames) {
    const size_t samples = size_t(frames) * m_channels;
    std::fill_n(m_buffer.begin(), samples, 0.0f);
    m_renderer->render(m_buffer.data(), frames, m_channels);
    m_frames += frames;
    if (!m_file.isOpen())
        return true;
    const int64_t bytes = int64_t(samples) * bytesPerSample();
    if (m_dataBytes + m_pending.size() + bytes > kMaxDataBytes) {
        m_error = QStringLiteral("%1 would pass the 4 GB a WAV file can hold").arg(m_path);
        return false;
    }
    const char* out = reinterpret_cast<const char*>(m_buffer.data());
    if (m_format == Format::Int16) {
        for (size_t i = 0; i < samples; ++i) {
            const float v = std::clamp(m_buffer[i], -1.0f, 1.0f);
            m_pcm[i] = qToLittleEndian(int16_t(std::lrint(v * 32767.0f)));
        }
        out = reinterpret_cast<const char*>(m_pcm.data());
    } else if constexpr (Q_BYTE_ORDER != Q_LITTLE_ENDIAN) {
        for (size_t i = 0; i < samples; ++i)
            m_buffer[i] = qToLittleEndian(m_buffer[i]);
    }
    m_pending.append(out, bytes);
    return m_pending.size() < kFlushBytes || flushPending();
}
