// Byte access to a song: a file on disk or an in-memory image of one. The
// FFmpeg and Musepack readers both pull their bytes through it, so neither
// ever opens a path by itself.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <memory>

class AudioSourceInput {
public:
    static std::unique_ptr<AudioSourceInput> openFile(const QString& path, QString* error);
    static std::unique_ptr<AudioSourceInput> fromImage(QByteArray image);

    // Reads up to `max` bytes; returns the count, 0 at the end, -1 on error.
    int64_t read(char* dst, int64_t max);
    bool seek(int64_t pos);
    int64_t position() const { return m_pos; }
    int64_t size() const;

    // The first `count` bytes at `offset` (fewer near the end), leaving the
    // reading position where it was.
    QByteArray peek(int64_t offset, int64_t count);

private:
    AudioSourceInput() = default;

    QFile m_file;
    QByteArray m_image;
    bool m_isImage = false;
    int64_t m_pos = 0;
};
