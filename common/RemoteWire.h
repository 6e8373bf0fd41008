// The wire of the remote protocol between the main program and its TCP clients: frames of
// STX, text and ETX, and texts of fields separated by "|". Server and clients share it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace RemoteWire {

inline constexpr char StartChar = 0x02; // STX
inline constexpr char EndChar = 0x03;   // ETX
// A frame that has not ended after this many bytes is dropped: a peer cannot make the
// receiver hold more than this for one message.
inline constexpr qsizetype MaxFrameBytes = 64 * 1024;

// Every "|" closes the field before it, so an empty field between two separators is kept;
// the text after the last "|" is a field only when it is not empty. A text without any "|"
// gives no fields at all.
QStringList SplitFields(const QString& text);
// A field as it may travel: STX and ETX would end or restart a frame, so they are left out.
QString CleanField(const QString& field);
// STX, the text in UTF-8, ETX.
QByteArray Frame(const QString& text);
// The text of a received frame: UTF-8, or Windows-1252 where the bytes are not UTF-8
// (older peers write their code page).
QString DecodeText(const QByteArray& bytes);

} // namespace RemoteWire

// Cuts the frames out of the bytes one connection receives. A frame may arrive in pieces, and
// one read may carry several frames: each is handed out whole, in order. Bytes outside a frame
// are dropped, an STX inside an unfinished frame starts the frame again (the part before it
// cannot be completed any more), and a frame longer than MaxFrameBytes is dropped.
class RemoteFrameReader {
public:
    // Adds received bytes and takes every frame they complete, as the bytes between its STX
    // and ETX.
    QList<QByteArray> Append(const QByteArray& bytes);
    // The start of a frame waiting for its end.
    qsizetype Pending() const { return m_buffer.size(); }
    // Frames dropped for their length so far.
    int Oversized() const { return m_oversized; }
    // Bytes dropped so far: outside frames, in restarted and in oversized frames.
    qint64 Dropped() const { return m_dropped; }

private:
    QByteArray m_buffer; // empty, or an STX and the frame so far
    int m_oversized = 0;
    qint64 m_dropped = 0;
};
