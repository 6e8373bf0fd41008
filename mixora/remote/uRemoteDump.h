// One song-list dump to one client: the whole list (GETDB) or one range (GETDBRANGE). A dump
// reads its rows a slice at a time with statements of their own, sends them as the client
// takes them, and gives the event loop back between slices, so a large library never holds
// up the program and a client that reads slowly never piles up output.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

class RemoteSongs;
class TIPRemote;

class RemoteDump : public QObject {
    Q_OBJECT
public:
    // The rows one slice reads with one statement.
    static constexpr int SliceRows = 256;
    // A slice of the whole list is sent only while less than this waits for the client.
    static constexpr qint64 LowWaterBytes = 256 * 1024;
    // The longest run before the event loop gets its turn.
    static constexpr int SliceMs = 4;
    // How often a dump waiting for a transition to end looks again.
    static constexpr int TransitionPollMs = 20;
    // The largest range one request may ask for.
    static constexpr int MaxRangeCount = 10000;

    // A whole-list dump (DISABLE, every DBITEM, ENABLE).
    static RemoteDump* all(TIPRemote& server, RemoteSongs& songs, QTcpSocket* client,
                           QObject* parent = nullptr);
    // A range: start and count from the request's fields (defaults 0 and 100 when missing or
    // not a number, clamped to start >= 0 and 0 <= count <= MaxRangeCount). DISABLE when start
    // is 0, the DBITEM frames in one send, then EOR when songs are left, else EOD.
    static RemoteDump* range(TIPRemote& server, RemoteSongs& songs, QTcpSocket* client,
                             const QStringList& fields, QObject* parent = nullptr);

    // No row is read while this says a transition between the decks runs.
    void setTransitionQuery(std::function<bool()> query) { m_transition = std::move(query); }
    // Begins sending; a dump of the whole list says DISABLE at once.
    void start();
    // Looks again now (a transition ended).
    void resume();

    QTcpSocket* client() const { return m_client; }
    bool isRange() const { return m_range; }
    bool started() const { return m_started; }
    bool done() const { return m_done; }
    qint64 rangeStart() const { return m_start; }
    int rangeCount() const { return m_count; }
    // Songs sent so far.
    int rowsSent() const { return m_rowsSent; }
    // Times the dump found a transition running and waited.
    int transitionWaits() const { return m_transitionWaits; }

signals:
    void finished(RemoteDump* dump);

private:
    RemoteDump(TIPRemote& server, RemoteSongs& songs, QTcpSocket* client, QObject* parent);
    void step();
    void stepAll();
    void stepRange();
    void finish();

    TIPRemote& m_server;
    RemoteSongs& m_songs;
    QPointer<QTcpSocket> m_client;
    std::function<bool()> m_transition;
    QTimer m_timer;
    bool m_range = false;
    qint64 m_start = 0;
    int m_count = 100;
    qint64 m_after = 0; // the last row a whole-list dump sent
    bool m_started = false;
    bool m_done = false;
    int m_rowsSent = 0;
    int m_transitionWaits = 0;
};
