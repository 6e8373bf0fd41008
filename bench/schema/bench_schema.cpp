// The start-up's open-and-check sequence on a library of 100,000 songs and 200,000
// playlist entries. A usual start finds the library as the previous start left it, with its
// indexes and statistics; it is set beside a bare SQLite open and quick_check of the same
// file. A first start finds a library without indexes, with doubled songs and entries and
// empty values to repair; it is set beside SQLite alone building the same indexes.
#include "AdsQuery.h"
#include "BenchSupport.h"
#include "IniFile.h"
#include "SqlFunctions.h"
#include "uDataUnit.h"
#include "uDatabaseSchema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <set>
#include <sqlite3.h>

namespace {

constexpr int SongCount = 100000;
constexpr int EntryCount = 200000;
constexpr int DoubledSongs = 100;   // the same file again, in another case
constexpr int DoubledEntries = 200; // a song twice in one playlist
constexpr int PlayListCount = 60;

// What SQLite alone does for the same indexes: the statements the layer's key expressions
// come to, run on a plain connection with the same functions and collation.
const char* const RawIndexes[] = {
    "CREATE UNIQUE INDEX \"MP3.idxFilename\" ON MP3 (lower(Filename))",
    "CREATE INDEX \"MP3.idxAlbum\" ON MP3 (lower(Album), Track, lower(Artist), lower(Title))",
    "CREATE INDEX \"MP3.idxArtist\" ON MP3 (lower(Artist), lower(Title))",
    "CREATE INDEX \"MP3.idxTitle\" ON MP3 (lower(Title), lower(Artist))",
    "CREATE INDEX \"MP3.idxGenre\" ON MP3 (lower(Genre), lower(Artist), lower(Title))",
    "CREATE INDEX \"MP3.idxSubGenre\" ON MP3 (lower(SubGenre), lower(Artist), lower(Title))",
    "CREATE INDEX \"MP3.idxYear\" ON MP3 (Year, lower(Artist), lower(Title))",
    "CREATE INDEX \"MP3.idxBPM\" ON MP3 (BPM, lower(Artist), lower(Title))",
    "CREATE INDEX \"MP3.idxBitRate\" ON MP3 (Bitrate, lower(Artist), lower(Title))",
    "CREATE INDEX \"MP3.idxLaatst\" ON MP3 (LastPLayed)",
    "CREATE INDEX \"MP3.idxMP3GUID\" ON MP3 (MP3GUID)",
    "CREATE INDEX \"MP3.idxAvailable\" ON MP3 (Available)",
    "CREATE INDEX \"MP3.idxDeleted\" ON MP3 (Deleted)",
    "CREATE UNIQUE INDEX \"PlayList.idxPLID\" ON PlayList (PlayListID, MP3GUID)",
};

QString Guid(int i) {
    return QString("{%1-0000-4000-8000-%2}")
        .arg(i, 8, 16, QChar('0'))
        .arg(static_cast<qulonglong>(i) * 2654435761u % 1000000000000ull, 12, 16, QChar('0'))
        .toUpper();
}

// The library of a first start: both tables, no indexes.
void MakeTemplate(const QString& folder) {
    SyllableNames names(7);
    std::mt19937& rng = names.rng;
    auto word = [&names](int parts) { return names.Word(parts); };

    TAdsConnection conn;
    conn.SetConnectPath(folder);
    conn.Execute(CreateMP3Table);
    conn.Execute(CreatePlayListTable);
    conn.Execute("BEGIN");
    TAdsQuery song(&conn);
    song.SetSQL("Insert Into MP3 (Filename, Artist, Title, Genre, Year, BPM, Album, Track, "
                "Duration, Cue1, Fade1, BitRate, Available, Deleted, Popularity, MP3GUID, "
                "ImportDate, Checked) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, False, 0, "
                "?, '2024/05/01', False)");
    QStringList files;
    for (int i = 0; i < SongCount; ++i) {
        const QString artist = word(2) + ' ' + word(3);
        const QString title = word(3) + ' ' + word(2);
        const QString genre = names.Genre();
        // One song in fifty is marked unavailable, as a previous run may have left it.
        const QVariantList values = {
            QString("/media/dj/MUSIC/%1/%2 - %3 (%4).mp3").arg(genre, artist, title).arg(i),
            artist,
            title,
            genre,
            QString::number(1960 + static_cast<int>(rng() % 60)),
            QString::number(80 + static_cast<int>(rng() % 80)),
            word(2),
            QString::number(1 + static_cast<int>(rng() % 15)),
            static_cast<int>(120000 + rng() % 240000),
            static_cast<int>(rng() % 2000),
            static_cast<int>(150000 + rng() % 60000),
            QString("%1 kbit").arg(128 + 64 * static_cast<int>(rng() % 4)),
            rng() % 50 != 0,
            Guid(i)};
        for (int k = 0; k < values.size(); ++k)
            song.Bind(k + 1, values[k]);
        song.ExecSQL();
        files.append(values[0].toString());
    }
    for (int i = 0; i < DoubledSongs; ++i) {
        const int of = static_cast<int>(rng() % SongCount);
        song.Bind(1, files[of].toUpper());
        for (int k = 2; k <= 13; ++k)
            song.Bind(k, k == 13 ? QVariant(true) : QVariant(QString()));
        song.Bind(9, 0);
        song.Bind(10, 0);
        song.Bind(11, 0);
        song.Bind(14, Guid(SongCount + i));
        song.ExecSQL();
    }

    TAdsQuery entry(&conn);
    entry.SetSQL("Insert Into PlayList (PlayListID, MP3GUID) VALUES (?, ?)");
    std::set<std::pair<int, int>> used;
    std::vector<std::pair<int, int>> entries;
    while (static_cast<int>(entries.size()) < EntryCount) {
        const std::pair<int, int> e{static_cast<int>(rng() % PlayListCount),
                                    static_cast<int>(rng() % (SongCount + DoubledSongs))};
        if (used.insert(e).second)
            entries.push_back(e);
    }
    for (int i = 0; i < DoubledEntries; ++i)
        entries.push_back(entries[rng() % EntryCount]);
    for (const auto& [list, guid] : entries) {
        entry.Bind(1, QString::number(list));
        entry.Bind(2, Guid(guid));
        entry.ExecSQL();
    }
    conn.Execute("COMMIT");
    conn.Disconnect();
}

struct Setup {
    QTemporaryDir root;
    QString firstStartFile; // doubles, empty values
    QString usualFile;      // as a start left it
    QString cleanFile;      // without doubles, empty values or indexes
    int runs = 0;
};
Setup* setup = nullptr;

// A fresh folder holding a copy of a template database.
QString FreshCopy(const QString& templateFile) {
    const QString folder = setup->root.filePath(QString("run%1").arg(++setup->runs));
    QDir().mkpath(folder);
    QFile::copy(templateFile, folder + "/" + TAdsConnection::DatabaseFileName);
    return folder;
}

void RemoveFolder(const QString& folder) {
    QDir(folder).removeRecursively();
}

double OpenDatabaseMs(const QString& folder) {
    IniFile settings(folder + "/mixora.ini");
    settings.WriteInteger("Database", "DatabaseVersion", CurrentDatabaseVersion);
    // With MIXORA_BENCH_STEPS set, the time up to each progress text is printed.
    const bool steps = qEnvironmentVariableIsSet("MIXORA_BENCH_STEPS");
    const auto start = std::chrono::steady_clock::now();
    auto since = [&start] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    };
    TAdsPlayListDataSet dataSet(folder, [&](const QString& text) {
        if (steps)
            std::printf("  %8.1f ms  %s\n", since(), qPrintable(text));
    });
    dataSet.OpenDatabase(settings);
    const double ms = since();
    if (steps)
        std::printf("  %8.1f ms  done\n", ms);
    return ms;
}

void Check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        std::fprintf(stderr, "SQLite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// The time SQLite alone takes to open the folder's database (with the program's functions
// and collation) and run the statements.
double RawSqliteMs(const QString& folder, const std::vector<const char*>& statements) {
    const QByteArray file = QFile::encodeName(folder + "/" + TAdsConnection::DatabaseFileName);
    const auto start = std::chrono::steady_clock::now();
    sqlite3* db = nullptr;
    Check(sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db);
    Check(RegisterSqlFunctions(db), db);
    for (const char* sql : statements)
        Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double RawIndexesMs(const QString& folder) {
    std::vector<const char*> statements{"PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL"};
    statements.insert(statements.end(), std::begin(RawIndexes), std::end(RawIndexes));
    return RawSqliteMs(folder, statements);
}

double RawQuickCheckMs(const QString& folder) {
    return RawSqliteMs(folder, {"PRAGMA journal_mode=WAL; PRAGMA quick_check"});
}

void RunManual(benchmark::State& state, const QString& templateFile,
               const std::function<double(const QString&)>& run) {
    for (auto _ : state) {
        const QString folder = FreshCopy(templateFile);
        state.SetIterationTime(run(folder) / 1000.0);
        RemoveFolder(folder);
    }
}

void BM_UsualStart(benchmark::State& state) {
    RunManual(state, setup->usualFile, OpenDatabaseMs);
}

void BM_FirstStart(benchmark::State& state) {
    RunManual(state, setup->firstStartFile, OpenDatabaseMs);
}

void BM_RawIndexes(benchmark::State& state) {
    RunManual(state, setup->cleanFile, RawIndexesMs);
}

void BM_RawQuickCheck(benchmark::State& state) {
    RunManual(state, setup->usualFile, RawQuickCheckMs);
}

} // namespace

int main(int argc, char** argv) {
    const BenchStart start(argc, argv);
    const bool filtered = start.filtered;

    Setup s;
    setup = &s;
    // The log files go to the program folder; keep them out of the user's.
    qputenv("MIXORA_HOME", s.root.path().toLocal8Bit());
    const QString first = s.root.filePath("first");
    QDir().mkpath(first);
    MakeTemplate(first);
    s.firstStartFile = first + "/" + TAdsConnection::DatabaseFileName;
    {
        const QString usual = FreshCopy(s.firstStartFile);
        OpenDatabaseMs(usual);
        const QString clean = FreshCopy(s.firstStartFile);
        OpenDatabaseMs(clean);
        TAdsConnection conn;
        conn.SetConnectPath(clean);
        conn.DropIndexes("MP3");
        conn.DropIndexes("PlayList");
        conn.Execute("VACUUM");
        conn.Disconnect();
        s.cleanFile = clean + "/" + TAdsConnection::DatabaseFileName;
        s.usualFile = usual + "/" + TAdsConnection::DatabaseFileName;
    }

    const struct {
        const char* name;
        void (*fn)(benchmark::State&);
    } benches[] = {{"OpenDatabase/usual-start", BM_UsualStart},
                   {"OpenDatabase/first-start-with-doubles", BM_FirstStart},
                   {"RawIndexes/same-file", BM_RawIndexes},
                   {"RawOpenQuickCheck/same-file", BM_RawQuickCheck}};
    for (const auto& b : benches)
        benchmark::RegisterBenchmark(b.name, b.fn)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (filtered)
        return 0;

    // Paired runs, alternately, so all meet the same load on a shared machine.
    std::vector<double> usual, firstStart, raw, check, usualRatios, firstRatios;
    for (int round = 0; round < 5; ++round) {
        const QString a = FreshCopy(s.usualFile);
        const QString b = FreshCopy(s.firstStartFile);
        const QString c = FreshCopy(s.cleanFile);
        const QString d = FreshCopy(s.usualFile);
        usual.push_back(OpenDatabaseMs(a));
        firstStart.push_back(OpenDatabaseMs(b));
        raw.push_back(RawIndexesMs(c));
        check.push_back(RawQuickCheckMs(d));
        usualRatios.push_back(usual.back() / check.back());
        firstRatios.push_back(firstStart.back() / raw.back());
        for (const QString& folder : {a, b, c, d})
            RemoveFolder(folder);
    }
    std::printf("\nSummary, %d songs, %d playlist entries; median wall time of 5 rounds\n",
                SongCount, EntryCount);
    std::printf("SQLite alone, open and quick_check              %9.1f ms\n", Median(check));
    std::printf("OpenDatabase, usual start                       %9.1f ms   ratio %.2fx\n",
                Median(usual), Median(usualRatios));
    std::printf("SQLite alone, the same 14 indexes               %9.1f ms\n", Median(raw));
    std::printf("OpenDatabase, first start (%d doubled songs, %d doubled entries, empty values, "
                "no indexes) %9.1f ms   ratio %.2fx\n",
                DoubledSongs, DoubledEntries, Median(firstStart), Median(firstRatios));
    return 0;
}
