// A random song from a 100,000-song library, as the next-song selection asks for one: the
// data-access object's random pick (a count, then the k-th row of the query) against raw
// SQLite counting and reading one row with LIMIT 1 OFFSET k on the same statement, both on
// the library's own indexes.
#include "AdsQuery.h"
#include "BenchSupport.h"
#include "IniFile.h"
#include "RawRandomPick.h"
#include "SqlDialect.h"
#include "SqlFunctions.h"
#include "uDataUnit.h"
#include "uRecordStruct.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

#include <sqlite3.h>

namespace {

constexpr int SongCount = 100000;

struct Setup {
    QTemporaryDir dir;
    std::unique_ptr<TAdsPlayListDataSet> dataSet;
    sqlite3* raw = nullptr;
};
Setup* setup = nullptr;

// The library as the program finds it at a start: the tables made by a first start's
// open-and-check, the songs, then the next start's open-and-check (indexes, statistics).
void Fill(TAdsPlayListDataSet& dataSet, const QString& folder) {
    IniFile settings(folder + QStringLiteral("/mixora.ini"));
    dataSet.OpenDatabase(settings);
    TAdsConnection& conn = dataSet.AdsConnection;
    conn.Execute(QStringLiteral("BEGIN"));
    TAdsQuery insert(&conn);
    insert.SetSQL(QStringLiteral(
        "Insert Into MP3 (MP3GUID, Filename, Artist, Title, Genre, Duration, Available, Deleted) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, False)"));
    for (int i = 0; i < SongCount; ++i) {
        insert.Bind(1,
                    QStringLiteral("{%1-0000-4000-8000-000000000000}").arg(i, 8, 16, QChar('0')));
        insert.Bind(2, QStringLiteral("/music/%1.mp3").arg(i));
        insert.Bind(3, QStringLiteral("Artist %1").arg((i * 7919) % SongCount));
        insert.Bind(4, QStringLiteral("Title %1").arg(i));
        insert.Bind(5, i % 3 ? QStringLiteral("Pop") : QStringLiteral("Rock"));
        insert.Bind(6, 180000 + i % 60000);
        insert.Bind(7, i % 10 != 0); // one song in ten is off-line
        insert.ExecSQL();
    }
    conn.Execute(QStringLiteral("COMMIT"));
    dataSet.OpenDatabase(settings);
    conn.Connect();
}

struct Statement {
    const char* name;
    const char* sql;
};
const Statement Statements[] = {
    {"plain", "Select * from MP3 where Available = True and Deleted = False"},
    {"genre, ordered", "Select * from MP3 where Available = True and Deleted = False and Genre = "
                       "'Pop' order by Lower(Artist), Lower(Title)"},
};

int PickLayer(const char* sql, bool threaded) {
    setup->dataSet->Threaded = threaded;
    TRecordStruct record;
    int count = 0;
    if (!setup->dataSet->FillRecordStructForQuery(-1, QLatin1String(sql), false, count, record)) {
        std::fprintf(stderr, "pick failed\n");
        std::exit(1);
    }
    return record.Artist.size();
}

// The same work on raw SQLite: one pass noting the row ids, then the drawn row, every column
// read as text.
int PickRaw(const char* sql) {
    return RawRandomPick(setup->raw, QLatin1String(sql), *QRandomGenerator::global());
}

void BM_PickLayer(benchmark::State& state, const char* sql, bool threaded) {
    for (auto _ : state)
        benchmark::DoNotOptimize(PickLayer(sql, threaded));
}
void BM_PickRaw(benchmark::State& state, const char* sql) {
    for (auto _ : state)
        benchmark::DoNotOptimize(PickRaw(sql));
}

double TimeMs(const std::function<void()>& fn) {
    QElapsedTimer t;
    t.start();
    fn();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    const BenchStart start(argc, argv);
    const bool filtered = start.filtered;

    Setup s;
    setup = &s;
    s.dataSet = std::make_unique<TAdsPlayListDataSet>(s.dir.path());
    Fill(*s.dataSet, s.dir.path());
    const QByteArray file = QFile::encodeName(s.dataSet->AdsConnection.DatabaseFile());
    if (sqlite3_open_v2(file.constData(), &s.raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return 1;
    // The raw side needs the same SQL functions and collation as the layer.
    if (RegisterSqlFunctions(s.raw) != SQLITE_OK)
        return 1;
    UseLayerPageCache(s.raw);

    for (const Statement& st : Statements) {
        benchmark::RegisterBenchmark((std::string("Pick/layer/") + st.name).c_str(), BM_PickLayer,
                                     st.sql, false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("Pick/layer-threaded/") + st.name).c_str(),
                                     BM_PickLayer, st.sql, true)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("Pick/raw/") + st.name).c_str(), BM_PickRaw,
                                     st.sql)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (!filtered) {
        std::printf("\nSummary, %d songs: median wall time of 41 alternating random picks\n",
                    SongCount);
        for (const Statement& st : Statements) {
            std::vector<double> layer, threaded, raw;
            for (int i = 0; i < 41; ++i) {
                layer.push_back(TimeMs([&] { PickLayer(st.sql, false); }));
                threaded.push_back(TimeMs([&] { PickLayer(st.sql, true); }));
                raw.push_back(TimeMs([&] { PickRaw(st.sql); }));
            }
            std::printf("%-16s layer %7.2f ms   threaded %7.2f ms   raw LIMIT 1 OFFSET k %7.2f "
                        "ms   ratio %.2fx\n",
                        st.name, Median(layer), Median(threaded), Median(raw),
                        Median(layer) / Median(raw));
        }
    }
    sqlite3_close(s.raw);
    return 0;
}
