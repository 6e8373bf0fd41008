/*
 * Sends the song list to one client in slices so the GUI thread is never held for long. A full
 * dump wraps its rows in DISABLE and ENABLE and sends batches while the client's unsent output is
 * below LowWaterBytes. It then continues on bytesWritten, or on a zero timer once a slice has used
 * its time. A range dump sends one block and ends it with EOR or EOD. Every step first checks the
 * connection and the transition query, and finish ends the dump exactly once.
 */
#include "uRemoteDump.h"

#include "IntegerText.h"
#include "uIPRemote.h"
#include "uLog.h"
#include "uRemoteSongs.h"

#include <algorithm>

namespace {
qint64 NumberField(const QStringList& fields, int index, qint64 fallback) {
    // A missing or unparsable field gives the fallback.
    if (index >= fields.size())
        return fallback;
    return parseIntegerText(fields[index]).value_or(fallback);
}
} // namespace

RemoteDump::RemoteDump(TIPRemote& server, RemoteSongs& songs, QTcpSocket* client, QObject* parent)
    : QObject(parent), m_server(server), m_songs(songs), m_client(client) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RemoteDump::step);
}

RemoteDump* RemoteDump::all(TIPRemote& server, RemoteSongs& songs, QTcpSocket* client,
                            QObject* parent) {
    return new RemoteDump(server, songs, client, parent);
}

RemoteDump* RemoteDump::range(TIPRemote& server, RemoteSongs& songs, QTcpSocket* client,
                              const QStringList& fields, QObject* parent) {
    auto* dump = new RemoteDump(server, songs, client, parent);
    dump->m_range = true;
    // fields[1] is the first row and fields[2] the row count. A negative start becomes 0, and a
    // count that does not parse becomes 100 before it is clamped to 0..MaxRangeCount.
    dump->m_start = std::max<qint64>(0, NumberField(fields, 1, 0));
    dump->m_count = int(std::clamp<qint64>(NumberField(fields, 2, 100), 0, MaxRangeCount));
    return dump;
}

void RemoteDump::start() {
    // A second call does nothing, so StartNextDump can call start on a dump that is already
    // running.
    if (m_started)
        return;
    m_started = true;
    if (m_client) {
        // The client's output drains: the next slice may go.
        connect(m_client, &QTcpSocket::bytesWritten, this, [this] {
            // When a timer step is already pending, the drain does not add a second step.
            if (!m_timer.isActive())
                step();
        });
        // After a disconnect, step sees the socket is no longer connected and finishes the dump.
        connect(m_client, &QTcpSocket::disconnected, this, &RemoteDump::step);
    }
    // Range dumps send DISABLE from stepRange, and only when they start at row 0.
    if (!m_range && !m_server.SendDisable(m_client)) {
        finish();
        return;
    }
    step();
}

void RemoteDump::resume() {
    if (m_started && !m_done)
        step();
}

void RemoteDump::step() {
    if (m_done)
        return;
    m_timer.stop();
    if (!m_client || m_client->state() != QAbstractSocket::ConnectedState) {
        // The client went away: nothing more is read for it.
        finish();
        return;
    }
    if (m_transition && m_transition()) {
        ++m_transitionWaits;
        // A transition postpones reading; the query is checked again every TransitionPollMs.
        m_timer.start(TransitionPollMs);
        return;
    }
    try {
        if (m_range)
            stepRange();
        else
            stepAll();
    } catch (const std::exception& e) {
        TryLogError(QStringLiteral("IpRemote : SendDBItem geeft error."));
        TryLogError(QStringLiteral("IpRemote : the song list could not be read: ") +
                    QString::fromLocal8Bit(e.what()));
        finish();
    }
}

void RemoteDump::stepAll() {
    QElapsedTimer slice;
    slice.start();
    // m_after holds the last row sent, so each query continues right after it.
    while (m_client && m_client->bytesToWrite() < LowWaterBytes) {
        const QList<RemoteSong> songs = m_songs.songsAfter(m_after, SliceRows);
        if (songs.isEmpty()) {
            m_server.SendEnable(m_client);
            finish();
            return;
        }
        QByteArray batch;
        for (const RemoteSong& song : songs)
            batch += TIPRemote::FormatDBItem(song);
        // A failed send ends the dump without ENABLE.
        if (!m_server.SendText(m_client, batch)) {
            finish();
            return;
        }
        m_after = songs.last().row;
        m_rowsSent += int(songs.size());
        // After SliceMs, or once a transition begins, the dump yields, and the zero timer carries
        // on in a later pass of the event loop.
        if (slice.elapsed() >= SliceMs || (m_transition && m_transition())) {
            m_timer.start(0);
            return;
        }
    }
    // Waits for bytesWritten: the client takes what is queued first.
}

void RemoteDump::stepRange() {
    // One row more than asked tells whether songs are left after the range.
    const QList<RemoteSong> songs = m_songs.songsAt(m_start, m_count + 1);
    if (m_start == 0)
        m_server.SendDisable(m_client);
    const int sent = std::min<int>(m_count, int(songs.size()));
    QByteArray batch;
    for (int i = 0; i < sent; ++i)
        batch += TIPRemote::FormatDBItem(songs[i]);
    if (!batch.isEmpty() && m_server.SendText(m_client, batch))
        m_rowsSent += sent;
    // With m_count 100, a reply of 101 rows sends EOR (more rows follow) and 40 rows send EOD.
    // With a count of 0, no rows go out and only the marker is sent.
    m_server.SendCommand(songs.size() > m_count ? QStringLiteral("EOR") : QStringLiteral("EOD"),
                         m_client);
    finish();
}

void RemoteDump::finish() {
    if (m_done)
        return;
    m_done = true;
    m_timer.stop();
    // Drops the connections to the socket's signals, so a late bytesWritten or disconnect cannot
    // reach this dump.
    if (m_client)
        m_client->disconnect(this);
    emit finished(this);
}
