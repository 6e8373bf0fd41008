// The remote server on loopback with a library of 100,000 songs: a whole GETDB to one client
// (beside raw SQLite reading the same rows and building the same frames), with the longest
// time the server's event loop was held meanwhile; and how long NOW takes to reach the last
// of 100 connected clients once a transition reports its song. The clients run on a thread of
// their own, as another program would.
#include "AdsConnection.h"
#include "AdsQuery.h"
#include "BenchSupport.h"
#include "IniFile.h"
#include "uDataUnit.h"
#include "uIPRemote.h"
#include "uIPRemoteControl.h"
#include "uRecordStruct.h"

#include <QEventLoop>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>

#include <sqlite3.h>

namespace {

// Fill inserts this many rows. GetDB expects this many song frames plus four, and RawSelect
// expects this many rows.
constexpr int SongCount = 100000;
constexpr int NowClients = 100;

using Clock = std::chrono::steady_clock;
// Nanos reads one monotonic steady clock, so stamps taken on the clients' thread and on the main
// thread can be subtracted from each other.
qint64 Nanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// Because clientContext is moved to the clients thread, lambdas queued on it with invokeMethod run
// there. That is how sockets are made and deleted on that thread.
struct Setup {
    QTemporaryDir dir;
    std::unique_ptr<TIPRemoteControl> control;
    QThread clients;
    QObject clientContext; // lives on the clients' thread
};
Setup* setup = nullptr;

void Fill(Setup& s) {
    // MIXORA_HOME is set to the temporary folder before any data set or settings file is opened.
    qputenv("MIXORA_HOME", s.dir.path().toUtf8());
    IniFile settings(s.dir.filePath(QStringLiteral("mixora.ini")));
    TAdsPlayListDataSet dataSet(s.dir.path());
    dataSet.OpenDatabase(settings);
    TAdsConnection& conn = dataSet.AdsConnection;
    SyllableNames names(26, true);
    // BEGIN and COMMIT wrap all 100,000 inserts in a single transaction.
    conn.Execute(QStringLiteral("BEGIN"));
    TAdsQuery insert(&conn);
    insert.SetSQL(QStringLiteral("Insert Into MP3 (MP3GUID, Filename, Artist, Title, Genre, "
                                 "Available, Deleted) VALUES (?, ?, ?, ?, ?, True, False)"));
    for (int i = 0; i < SongCount; ++i) {
        // The GUID holds i as eight hex digits: i = 255 gives
        // {000000ff-0000-4000-8000-000000000000}.
        insert.Bind(1,
                    QStringLiteral("{%1-0000-4000-8000-000000000000}").arg(i, 8, 16, QChar('0')));
        insert.Bind(2, QStringLiteral("/music/%1.mp3").arg(i));
        insert.Bind(3, names.Word(2) + QLatin1Char(' ') + names.Word(3));
        insert.Bind(4, names.Word(3) + QLatin1Char(' ') + names.Word(2) + QLatin1Char(' ') +
                           names.Word(2));
        insert.Bind(5, names.Genre());
        insert.ExecSQL();
    }
    conn.Execute(QStringLiteral("COMMIT"));
    TIPRemoteHost host;
    host.DatabaseFolder = s.dir.path();
    s.control = std::make_unique<TIPRemoteControl>(host);
    s.control->ApplySettings({true, 0, QString(), 256});
    // Without a server there is nothing to measure, so the program ends at once.
    if (!s.control->Server()) {
        std::fprintf(stderr, "The server could not be made.\n");
        std::exit(1);
    }
    // The context must move before the thread starts, so the first queued lambda already runs on
    // the clients' thread.
    s.clientContext.moveToThread(&s.clients);
    s.clients.start();
}

// Runs the server's event loop until done() holds; the longest gap between two 1 ms ticks
// (the time the loop was held) goes to maxGapMs.
void RunUntil(const std::function<bool()>& done, double* maxGapMs = nullptr) {
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    qint64 last = Nanos();
    qint64 maxGap = 0;
    // Each 1 ms tick stores the time since the previous tick. For example, a gap of 35 ms means
    // the loop could not run timers for about that long. done is checked only on ticks, but
    // GetDB's own times come from the clients' thread, so this polling delay is not measured.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = Nanos();
        maxGap = std::max(maxGap, now - last);
        last = now;
        if (done())
            loop.quit();
    });
    tick.start();
    loop.exec();
    if (maxGapMs)
        *maxGapMs = double(maxGap) / 1e6;
}

// One GETDB on a fresh connection: seconds from the request to the ENABLE frame.
double GetDB(double* maxGapMs) {
    // These are atomic because the clients' thread writes them while the main thread reads them.
    std::atomic<qint64> sent{0};
    std::atomic<qint64> ended{0};
    std::atomic<qint64> frames{0};
    QTcpSocket* socket = nullptr;
    QMetaObject::invokeMethod(&setup->clientContext, [&] {
        socket = new QTcpSocket;
        // The tail keeps the last 16 bytes across reads, so an ENABLE frame split between two
        // readyRead calls is still found.
        auto tail = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::connected, [&] {
            sent = Nanos();
            socket->write("\x02GETDB\x03");
        });
        QObject::connect(socket, &QTcpSocket::readyRead, [&, tail] {
            const QByteArray bytes = socket->readAll();
            // Every frame ends in \x03, so counting those bytes counts frames.
            frames += bytes.count('\x03');
            *tail = (*tail + bytes).right(16);
            if (tail->endsWith("\x02"
                               "ENABLE|\x03"))
                ended = Nanos();
        });
        // The clock starts on connected rather than here, so the TCP connection itself is not
        // timed.
        socket->connectToHost(QHostAddress::LocalHost, setup->control->Server()->Port());
    });
    RunUntil([&] { return ended.load() != 0; }, maxGapMs);
    // The socket is deleted on its own thread. The blocking call waits for that, because the
    // lambdas still capture this function's locals by reference.
    QMetaObject::invokeMethod(
        &setup->clientContext, [&] { delete socket; }, Qt::BlockingQueuedConnection);
    if (frames != SongCount + 4) { // NOW, NEXT, DISABLE, the songs, ENABLE
        std::fprintf(stderr, "GETDB sent %lld frames\n", static_cast<long long>(frames.load()));
        std::exit(1);
    }
    // For example, 1,200,000,000 ns between request and ENABLE gives 1.2 s.
    return double(ended - sent) / 1e9;
}

// Raw SQLite reading the same rows and building the same frames.
double RawSelect() {
    sqlite3* db = nullptr;
    // The database is opened read-only, and before start, so opening it is not timed.
    sqlite3_open_v2(QStringLiteral("%1/mixora.db").arg(setup->dir.path()).toUtf8().constData(), &db,
                    SQLITE_OPEN_READONLY, nullptr);
    const qint64 start = Nanos();
    sqlite3_stmt* stmt = nullptr;
    // Fill stored every row as Available and not Deleted, so all 100,000 rows match.
    sqlite3_prepare_v2(db,
                       "SELECT Artist, Title, Genre, MP3GUID FROM MP3 WHERE Available = 1 AND "
                       "Deleted = 0 ORDER BY rowid",
                       -1, &stmt, nullptr);
    QByteArray out;
    int rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        // Each row becomes \x02DBITEM|Artist|Title|Genre|GUID\x03.
        out += "\x02"
               "DBITEM|";
        for (int c = 0; c < 4; ++c) {
            QByteArray field(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)));
            // Only the title, column 1, has each double quote replaced by two single quotes: a"b
            // becomes a''b.
            if (c == 1)
                field.replace('"', "''");
            out += field;
            out += c < 3 ? '|' : '\x03';
        }
        ++rows;
    }
    sqlite3_finalize(stmt);
    const qint64 end = Nanos();
    sqlite3_close(db);
    // DoNotOptimize keeps the built frames from being dropped as unused.
    benchmark::DoNotOptimize(out.data());
    if (rows != SongCount) {
        std::fprintf(stderr, "raw select read %d rows\n", rows);
        std::exit(1);
    }
    return double(end - start) / 1e9;
}

// 100 clients that note when each NOW arrives.
struct NowListeners {
    std::vector<QTcpSocket*> sockets;
    std::atomic<int> nows{0};
    std::atomic<qint64> lastArrival{0};
    std::atomic<int> connected{0};

    void Open() {
        QMetaObject::invokeMethod(&setup->clientContext, [this] {
            for (int i = 0; i < NowClients; ++i) {
                auto* socket = new QTcpSocket;
                auto buffer = std::make_shared<QByteArray>();
                // Open waits both for this client-side count and for the server's ClientCount, so
                // both ends have registered all 100 before any announcement.
                QObject::connect(socket, &QTcpSocket::connected, [this] { ++connected; });
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    // Only complete frames up to \x03 are consumed. A partial frame stays in the
                    // buffer for the next readyRead.
                    for (qsizetype end = buffer->indexOf('\x03'); end >= 0;
                         end = buffer->indexOf('\x03')) {
                        // Only NOW frames for the Bench artist count. Each one overwrites
                        // lastArrival, so once all 100 have arrived it holds the last arrival.
                        if (buffer->startsWith("\x02NOW|Bench")) {
                            lastArrival = Nanos();
                            ++nows;
                        }
                        buffer->remove(0, end + 1);
                    }
                });
                socket->connectToHost(QHostAddress::LocalHost, setup->control->Server()->Port());
                sockets.push_back(socket);
            }
        });
        RunUntil([this] {
            return connected == NowClients && setup->control->Server()->ClientCount() == NowClients;
        });
    }
    void Close() {
        QMetaObject::invokeMethod(
            &setup->clientContext, [this] { qDeleteAll(sockets); }, Qt::BlockingQueuedConnection);
        // Waiting until the server sees no clients means the next measurement starts from zero
        // connections.
        RunUntil([] { return setup->control->Server()->ClientCount() == 0; });
    }
    // Milliseconds from the report of a new song to its NOW at the last client.
    double Announce(int round) {
        TRecordStruct song;
        song.Artist = QStringLiteral("Bench");
        song.Title = QStringLiteral("Round %1").arg(round);
        // The round number as eight decimal digits makes the GUID differ each round.
        song.MP3GUID =
            QStringLiteral("{%1-0000-0000-0000-000000000000}").arg(round, 8, 10, QChar('0'));
        song.Duration = 205470;
        // The count is cumulative across rounds: after round 1 nows is 100, so round 2 waits until
        // it reaches 200.
        const int target = nows + NowClients;
        const qint64 start = Nanos();
        setup->control->SetCurrent(song);
        RunUntil([&] { return nows >= target; });
        // The difference in nanoseconds becomes milliseconds: 2,500,000 ns is 2.5 ms.
        return double(lastArrival - start) / 1e6;
    }
};

void BM_GetDB(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(GetDB(nullptr));
    state.SetItemsProcessed(state.iterations() * SongCount);
}

void BM_RawSelect(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(RawSelect());
    state.SetItemsProcessed(state.iterations() * SongCount);
}

void BM_NowTo100(benchmark::State& state) {
    NowListeners listeners;
    // All 20 iterations share the same 100 connections, which are opened once here.
    listeners.Open();
    int round = 0;
    for (auto _ : state)
        state.SetIterationTime(listeners.Announce(++round) / 1e3);
    listeners.Close();
}

} // namespace

int main(int argc, char** argv) {
    const BenchStart start(argc, argv);
    Setup s;
    setup = &s;
    Fill(s);
    benchmark::RegisterBenchmark("Remote/GETDB100000", BM_GetDB)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("Remote/rawSelect100000", BM_RawSelect)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("Remote/NOWto100", BM_NowTo100)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!start.filtered) {
        // Paired runs, so both sides see the same load on a shared machine.
        std::vector<double> dump, raw, ratios, gaps;
        for (int run = 0; run < 5; ++run) {
            double gap = 0;
            // GetDB and RawSelect alternate in every run, so each pair sees the same load and the
            // ratio is taken within the pair.
            const double a = GetDB(&gap);
            const double b = RawSelect();
            dump.push_back(a);
            raw.push_back(b);
            ratios.push_back(a / b);
            gaps.push_back(gap);
        }
        NowListeners listeners;
        listeners.Open();
        std::vector<double> nows;
        for (int round = 1; round <= 50; ++round)
            nows.push_back(listeners.Announce(round));
        listeners.Close();
        std::printf("\nSummary, %d songs, wall-clock on loopback\n", SongCount);
        std::printf("%-44s %8.3f s   raw SQLite %6.3f s   ratio %5.1fx\n",
                    "GETDB to one client (median of 5)", Median(dump), Median(raw), Median(ratios));
        std::printf("%-44s %8.2f ms (median)   %6.2f ms (worst)\n",
                    "event loop held longest during GETDB", Median(gaps),
                    *std::max_element(gaps.begin(), gaps.end()));
        std::printf("%-44s %8.2f ms (median)   %6.2f ms (worst of 50)\n",
                    "NOW at the last of 100 clients", Median(nows),
                    *std::max_element(nows.begin(), nows.end()));
    }
    // The server goes first. The clients' thread is then stopped and joined, so it is no longer
    // running when Setup destroys the QThread.
    s.control.reset();
    s.clients.quit();
    s.clients.wait();
    return 0;
}
