#include "RemoteWire.h"

#include "TextCodec.h"

namespace RemoteWire {

QStringList SplitFields(const QString& text) {
    QStringList fields;
    qsizetype start = 0;
    for (qsizetype bar = text.indexOf(u'|'); bar >= 0; bar = text.indexOf(u'|', start)) {
        fields.append(text.mid(start, bar - start));
        start = bar + 1;
    }
    if (!fields.isEmpty() && start < text.size())
        fields.append(text.mid(start));
    return fields;
}

QString CleanField(const QString& field) {
    if (!field.contains(QChar(StartChar)) && !field.contains(QChar(EndChar)))
        return field;
    QString out = field;
    out.remove(QChar(StartChar));
    out.remove(QChar(EndChar));
    return out;
}

QByteArray Frame(const QString& text) {
    const QByteArray body = text.toUtf8();
    QByteArray frame;
    frame.reserve(body.size() + 2);
    frame.append(StartChar);
    frame.append(body);
    frame.append(EndChar);
    return frame;
}

QString DecodeText(const QByteArray& bytes) {
    return decodeUtf8OrWindows1252(bytes);
}

} // namespace RemoteWire

QList<QByteArray> RemoteFrameReader::Append(const QByteArray& bytes) {
    using namespace RemoteWire;
    QList<QByteArray> frames;
    qsizetype from = 0;
    while (from < bytes.size()) {
        if (m_buffer.isEmpty()) {
            // Outside a frame: everything up to the next STX is stray.
            const qsizetype start = bytes.indexOf(StartChar, from);
            if (start < 0) {
                m_dropped += bytes.size() - from;
                break;
            }
            m_dropped += start - from;
            m_buffer.append(StartChar);
            from = start + 1;
            continue;
        }
        // Inside a frame: up to its ETX, or to an STX that starts it again.
        qsizetype stop = from;
        while (stop < bytes.size() && bytes[stop] != EndChar && bytes[stop] != StartChar)
            ++stop;
        m_buffer.append(bytes.constData() + from, stop - from);
        from = stop;
        if (m_buffer.size() - 1 > MaxFrameBytes) {
            ++m_oversized;
            m_dropped += m_buffer.size();
            m_buffer.clear();
            // The rest of the long frame is stray until the next STX.
            continue;
        }
        if (stop == bytes.size())
            break;
        if (bytes[stop] == StartChar) {
            m_dropped += m_buffer.size();
            m_buffer.clear();
            continue; // the STX is taken by the branch above
        }
        frames.append(m_buffer.mid(1));
        m_buffer.clear();
        ++from; // the ETX
    }
    return frames;
}
