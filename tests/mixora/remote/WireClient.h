// A remote client for tests: it speaks the wire on a real loopback socket and keeps every frame
// it receives.
#pragma once

#include "WaitFor.h"

#include <QHostAddress>
#include <QStringList>
#include <QTcpSocket>

// A client on loopback. Frames are cut out of the received bytes here on their own (STX ...
// ETX), so the tests do not lean on the server's reader.
class WireClient {
public:
    explicit WireClient(quint16 port) {
        socket.connectToHost(QHostAddress::LocalHost, port);
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { raw += socket.readAll(); });
    }
    bool connected() {
        return WaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; });
    }
    // The texts of the complete frames received so far.
    QStringList frames() const {
        QStringList out;
        qsizetype from = 0;
        for (qsizetype end = raw.indexOf('\x03'); end >= 0; end = raw.indexOf('\x03', from)) {
            const QByteArray piece = raw.mid(from, end - from);
            out << (piece.startsWith('\x02') ? QString::fromUtf8(piece.mid(1))
                                             : QStringLiteral("<junk>") + QString::fromUtf8(piece));
            from = end + 1;
        }
        return out;
    }
    int count(const QString& prefix) const {
        int n = 0;
        for (const QString& f : frames())
            n += f.startsWith(prefix) ? 1 : 0;
        return n;
    }
    bool waitFrames(int n) {
        return WaitFor([&] { return frames().size() >= n; });
    }
    bool waitFor(const QString& frame) {
        return WaitFor([&] { return frames().contains(frame); });
    }
    void send(const QByteArray& bytes) {
        socket.write(bytes);
        socket.flush();
    }
    void command(const QString& text) { send('\x02' + text.toUtf8() + '\x03'); }
    // Forgets what arrived so far.
    void clear() { raw.clear(); }

    QTcpSocket socket;
    QByteArray raw;
};
