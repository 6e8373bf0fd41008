/*
 * Gives byte access with a single position, m_pos, whether the bytes come from a QFile or from an
 * in-memory image. Image reads copy bytes out of the array, while file reads go through QFile and
 * only advance m_pos on success. peek() reuses seek and read, then restores the position.
 */
#include "AudioSourceInput.h"

#include <algorithm>
#include <cstring>

std::unique_ptr<AudioSourceInput> AudioSourceInput::openFile(const QString& path, QString* error) {
    std::unique_ptr<AudioSourceInput> in(new AudioSourceInput);
    in->m_file.setFileName(path);
    // Unbuffered: the decoders read in large blocks and keep their own buffers.
    if (!in->m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = in->m_file.errorString();
        return nullptr;
    }
    return in;
}

std::unique_ptr<AudioSourceInput> AudioSourceInput::fromImage(QByteArray image) {
    std::unique_ptr<AudioSourceInput> in(new AudioSourceInput);
    in->m_image = std::move(image);
    in->m_isImage = true;
    return in;
}

int64_t AudioSourceInput::read(char* dst, int64_t max) {
    if (max <= 0)
        return 0;
    if (m_isImage) {
        // The count is limited to the bytes left: with a size of 100, a position of 90 and a max
        // of 20 it is 10, and at or past the end it is 0.
        const int64_t n = std::clamp<int64_t>(m_image.size() - m_pos, 0, max);
        if (n > 0)
            std::memcpy(dst, m_image.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    const int64_t n = m_file.read(dst, max);
    if (n > 0)
        m_pos += n;
    return n;
}

bool AudioSourceInput::seek(int64_t pos) {
    if (pos < 0)
        return false;
    // An image accepts any position that is not negative, even one past the end; reads from there
    // return 0.
    if (!m_isImage && !m_file.seek(pos))
        return false;
    m_pos = pos;
    return true;
}

int64_t AudioSourceInput::size() const {
    return m_isImage ? m_image.size() : m_file.size();
}

QByteArray AudioSourceInput::peek(int64_t offset, int64_t count) {
    const int64_t saved = m_pos;
    QByteArray out;
    if (seek(offset)) {
        out.resize(count);
        const int64_t n = read(out.data(), count);
        // Shrinks to the bytes actually read, leaving the array empty when read returned -1.
        out.resize(std::max<int64_t>(n, 0));
    }
    seek(saved);
    return out;
}
