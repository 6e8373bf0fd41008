// The database engine layer against SQLite itself doing the same work: 100,000 songs
// inserted in one transaction, then the library's case-insensitive search and a full
// read. Prints the layer's overhead as a ratio at the end.
#include "AdsQuery.h"
#include "BenchSupport.h"
#include "SqlDialect.h"
#include "SqlFunctions.h"

#include "SongTables.h"
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <functional>
#include <random>

#include <sqlite3.h>

namespace {

constexpr int SongCount = 100000;

// The song table under another name, so the layer and raw SQLite each insert into their own.
QString CreateSongTable(const QString& table) {
    // The new name is put in by replacing the text "Table MP3 (" in CreateMP3Table, so that exact
    // text must be there; CreateSongTable("MP3") gives the statement unchanged.
    return QString(CreateMP3Table).replace("Table MP3 (", "Table " + table + " (");
}

// %1 is the table name; True and False are in the layer's dialect, so InsertRaw passes the text
// through SqlDialect::Rewrite before SQLite prepares it.
const char* const InsertSong = "Insert Into %1 (MP3GUID, Filename, Artist, Title, Genre, Year, "
                               "Available, Deleted) VALUES (?, ?, ?, ?, ?, ?, True, False)";

// Run on the connection's handle, Lower() is the program's own function; run on setup->builtin it
// is SQLite's, which is the only difference between the raw and raw-builtin-lower runs.
const char* const Search = "Select * from MP3 where Lower(Artist) like '%abc%' or Lower(Title) "
                           "like '%abc%'";
const char* const ReadAll = "Select Artist, Title, Filename from MP3";

struct Song {
    QString guid, filename, artist, title, genre, year;
};

// Names from syllables; about one song in a hundred has "abc" in its artist or title
// (in any case), one in ten has letters outside ASCII.
std::vector<Song> MakeSongs() {
    SyllableNames names(42, true);
    // rng refers to the generator inside names, so the year and GUID draws take from the same
    // sequence as the words.
    std::mt19937& rng = names.rng;
    auto word = [&names](int parts) { return names.Word(parts); };
    std::vector<Song> songs;
    songs.reserve(SongCount);
    for (int i = 0; i < SongCount; ++i) {
        Song s;
        s.artist = word(2) + ' ' + word(3);
        s.title = word(3) + ' ' + word(2);
        // Songs 0, 200, 400 and so on get "ABC" inside the artist's first word, and songs 100, 300
        // and so on get " abc" after the title: 1,000 of the 100,000, half of them upper case, so
        // the search must lower them to match.
        if (i % 200 == 0)
            s.artist.insert(2, "ABC");
        else if (i % 200 == 100)
            s.title.append(" abc");
        s.genre = names.Genre();
        // rng() % 60 gives years 1960 to 2019.
        s.year = QString::number(1960 + static_cast<int>(rng() % 60));
        s.filename = QString("E:\\Music\\%1\\%2 - %3.mp3").arg(s.genre, s.artist, s.title);
        // The row number as 8 hex digits, then a draw from rng() padded to 12 hex digits, all
        // upper case: song 255 starts "{000000FF-0000-4000-8000-".
        s.guid = QString("{%1-0000-4000-8000-%2}")
                     .arg(i, 8, 16, QChar('0'))
                     .arg(static_cast<qulonglong>(rng()), 12, 16, QChar('0'))
                     .toUpper();
        songs.push_back(s);
    }
    return songs;
}

struct Setup {
    QTemporaryDir dir;
    TAdsConnection conn{"bench"};
    std::vector<Song> songs;
    sqlite3* builtin = nullptr; // same file, SQLite's own lower()
};
Setup* setup = nullptr;

void BindText(sqlite3_stmt* stmt, int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the text, which it must, since utf8 is freed when
    // BindText returns.
    sqlite3_bind_text(stmt, index, utf8.constData(), static_cast<int>(utf8.size()),
                      SQLITE_TRANSIENT);
}

void Check(int rc, sqlite3* db) {
    // DONE and ROW also pass, so the result of sqlite3_step can be checked with the same call; any
    // other code prints SQLite's message and ends the process.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "SQLite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

void InsertLayer(TAdsConnection& conn, const QString& table) {
    // All 100,000 rows go in one transaction, so no row is committed on its own.
    conn.Execute("BEGIN");
    TAdsQuery q(&conn);
    q.SetSQL(QString(InsertSong).arg(table));
    for (const Song& s : setup->songs) {
        q.Bind(1, s.guid);
        q.Bind(2, s.filename);
        q.Bind(3, s.artist);
        q.Bind(4, s.title);
        q.Bind(5, s.genre);
        q.Bind(6, s.year);
        q.ExecSQL();
    }
    conn.Execute("COMMIT");
}

void InsertRaw(sqlite3* db, const QString& table) {
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = SqlDialect::Rewrite(QString(InsertSong).arg(table)).toUtf8();
    Check(sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr), db);
    for (const Song& s : setup->songs) {
        BindText(stmt, 1, s.guid);
        BindText(stmt, 2, s.filename);
        BindText(stmt, 3, s.artist);
        BindText(stmt, 4, s.title);
        BindText(stmt, 5, s.genre);
        BindText(stmt, 6, s.year);
        Check(sqlite3_step(stmt), db);
        // Reset lets the statement run again; its bindings remain, but all six are bound anew for
        // the next song anyway.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
}

void FreshTable(const QString& table) {
    // Each timed insert starts on an empty table; the benchmarks drop and create it with the timer
    // paused, and Compare does so in its untimed before step.
    setup->conn.Execute("Drop Table If Exists " + table);
    setup->conn.Execute(CreateSongTable(table));
}

void BM_InsertLayer(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        FreshTable("MP3Insert");
        state.ResumeTiming();
        InsertLayer(setup->conn, "MP3Insert");
    }
    state.counters["rows/s"] = benchmark::Counter(SongCount, benchmark::Counter::kIsRate);
}

void BM_InsertRaw(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        FreshTable("MP3Insert");
        state.ResumeTiming();
        InsertRaw(setup->conn.Handle(), "MP3Insert");
    }
    state.counters["rows/s"] = benchmark::Counter(SongCount, benchmark::Counter::kIsRate);
}

// One read as the grid does it: the statement run to its end, Artist, Title and
// Filename of every row read as text. Returns the number of rows.
class LayerReader {
public:
    // The statement is set once and opened again on each Pass.
    explicit LayerReader(const char* sql) : m_query(&setup->conn) { m_query.SetSQL(sql); }
    qint64 Pass() {
        qint64 rows = 0;
        m_query.Open();
        // Fields are looked up once a pass, after Open, not once a row.
        const TAdsField artist = m_query.FieldByName("Artist");
        const TAdsField title = m_query.FieldByName("Title");
        const TAdsField filename = m_query.FieldByName("Filename");
        for (; !m_query.Eof(); m_query.Next()) {
            // Every value is converted to a string and its length summed, so each read does the
            // same work as the raw reader's.
            m_chars +=
                artist.AsString().size() + title.AsString().size() + filename.AsString().size();
            ++rows;
        }
        m_query.Close();
        return rows;
    }

private:
    TAdsQuery m_query;
    qint64 m_chars = 0;
};

// The same through SQLite's own calls, on the same rewritten SQL.
class RawReader {
public:
    // Column positions are found once, by name and ignoring case; for Select * the three columns
    // sit among all the table's columns.
    RawReader(sqlite3* db, const char* sql) : m_db(db) {
        const QByteArray text = SqlDialect::Rewrite(sql).toUtf8();
        Check(sqlite3_prepare_v2(db, text.constData(), -1, &m_stmt, nullptr), db);
        for (int i = 0; i < sqlite3_column_count(m_stmt); ++i) {
            const QString name = QString::fromUtf8(sqlite3_column_name(m_stmt, i));
            if (name.compare("Artist", Qt::CaseInsensitive) == 0)
                m_artist = i;
            else if (name.compare("Title", Qt::CaseInsensitive) == 0)
                m_title = i;
            else if (name.compare("Filename", Qt::CaseInsensitive) == 0)
                m_filename = i;
        }
    }
    ~RawReader() { sqlite3_finalize(m_stmt); }
    qint64 Pass() {
        qint64 rows = 0;
        int rc;
        // The loop ends on the first code other than SQLITE_ROW: SQLITE_DONE when all rows were
        // read, which Check lets through, while anything else ends the process.
        while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
            m_chars += Text(m_artist).size() + Text(m_title).size() + Text(m_filename).size();
            ++rows;
        }
        Check(rc, m_db);
        // Reset rewinds the statement so the next Pass reads from the first row again.
        sqlite3_reset(m_stmt);
        return rows;
    }

private:
    QString Text(int i) const {
        // sqlite3_column_text is called before sqlite3_column_bytes, so the byte count is that of
        // the UTF-8 text just fetched.
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i)),
                                 sqlite3_column_bytes(m_stmt, i));
    }
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    int m_artist = -1, m_title = -1, m_filename = -1;
    qint64 m_chars = 0;
};

template <class Reader> void RunReader(benchmark::State& state, Reader& reader) {
    qint64 rows = 0;
    for (auto _ : state)
        rows += reader.Pass();
    // Rows per iteration: 100,000 for the full read, and at least the 1,000 marked songs for the
    // search.
    state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
}

// Its members read setup while being built, so it is made only after the table is filled and the
// read-only handle is open.
struct Readers {
    LayerReader searchLayer{Search};
    RawReader searchRaw{setup->conn.Handle(), Search};
    RawReader searchBuiltin{setup->builtin, Search};
    LayerReader readAllLayer{ReadAll};
    RawReader readAllRaw{setup->conn.Handle(), ReadAll};
};
Readers* readers = nullptr;

void BM_SearchLayer(benchmark::State& state) {
    RunReader(state, readers->searchLayer);
}
void BM_SearchRaw(benchmark::State& state) {
    RunReader(state, readers->searchRaw);
}
void BM_SearchBuiltinLower(benchmark::State& state) {
    RunReader(state, readers->searchBuiltin);
}
void BM_ReadAllLayer(benchmark::State& state) {
    RunReader(state, readers->readAllLayer);
}
void BM_ReadAllRaw(benchmark::State& state) {
    RunReader(state, readers->readAllRaw);
}

double ThreadCpuMs() {
    timespec ts;
    // Only the calling thread's CPU time is counted, not other threads'.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The summary's figures: a and b run alternately, round after round, so both meet
// the same load on a shared machine; CPU time of this thread; medians.
void Compare(const char* what, const char* aName, const char* bName, int rounds,
             const std::function<void()>& a, const std::function<void()>& b,
             const std::function<void()>& before = {}) {
    std::vector<double> ta, tb, ratios;
    for (int i = 0; i < rounds; ++i) {
        double t[2];
        // Within each round a runs first, then b, each after its own before() call.
        const std::function<void()>* fns[2] = {&a, &b};
        for (int k = 0; k < 2; ++k) {
            // before() runs outside the measured span, for example to give each insert a fresh
            // table.
            if (before)
                before();
            const double start = ThreadCpuMs();
            (*fns[k])();
            t[k] = ThreadCpuMs() - start;
        }
        ta.push_back(t[0]);
        tb.push_back(t[1]);
        // The per-round ratio; the printed ratio is the median of these, not Median(ta) /
        // Median(tb).
        ratios.push_back(t[0] / t[1]);
    }
    std::printf("%-8s %-22s %8.2f ms   %-24s %8.2f ms   ratio %.3fx\n", what, aName, Median(ta),
                bName, Median(tb), Median(ratios));
}

} // namespace

int main(int argc, char** argv) {
    const BenchStart start(argc, argv);
    const bool filtered = start.filtered;

    Setup s;
    setup = &s;
    s.songs = MakeSongs();
    s.conn.SetConnectPath(s.dir.path());
    s.conn.Execute(CreateSongTable("MP3"));
    // The layer fills MP3, the table the searches and full reads use; the insert runs write only
    // to MP3Insert.
    InsertLayer(s.conn, "MP3");
    const QByteArray file = QFile::encodeName(s.conn.DatabaseFile());
    // A second handle on the same file, opened read-only after the commit above, so it sees all
    // the songs.
    Check(sqlite3_open_v2(file.constData(), &s.builtin, SQLITE_OPEN_READONLY, nullptr), s.builtin);
    readers = new Readers;

    const struct {
        const char* name;
        void (*fn)(benchmark::State&);
        bool insert;
    } benches[] = {
        {"Insert100k/layer", BM_InsertLayer, true},
        {"Insert100k/raw", BM_InsertRaw, true},
        {"Search/layer", BM_SearchLayer, false},
        {"Search/raw", BM_SearchRaw, false},
        {"Search/raw-builtin-lower", BM_SearchBuiltinLower, false},
        {"ReadAll/layer", BM_ReadAllLayer, false},
        {"ReadAll/raw", BM_ReadAllRaw, false},
    };
    for (const auto& b : benches) {
        auto* bench = benchmark::RegisterBenchmark(b.name, b.fn)->Unit(benchmark::kMillisecond);
        // Inserts run 3 iterations each, being 100,000 rows apiece; reads run until at least 1
        // second has passed.
        if (b.insert)
            bench->Iterations(3);
        else
            bench->MinTime(1);
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // A filtered run skips the summary but still frees the readers and closes the extra handle.
    if (filtered) {
        delete readers;
        sqlite3_close(s.builtin);
        return 0;
    }
    std::printf("\nSummary, %d songs: median CPU time of paired runs, ratio = median of the "
                "per-pair ratios\n",
                SongCount);
    // Five rounds, each run preceded by FreshTable so both insert into an empty MP3Insert.
    Compare(
        "insert", "layer", "raw SQLite", 5, [] { InsertLayer(setup->conn, "MP3Insert"); },
        [] { InsertRaw(setup->conn.Handle(), "MP3Insert"); }, [] { FreshTable("MP3Insert"); });
    Compare(
        "search", "layer", "raw SQLite", 21, [] { readers->searchLayer.Pass(); },
        [] { readers->searchRaw.Pass(); });
    Compare(
        "search", "raw, our lower()", "raw, SQLite's lower()", 21,
        [] { readers->searchRaw.Pass(); }, [] { readers->searchBuiltin.Pass(); });
    Compare(
        "read all", "layer", "raw SQLite", 21, [] { readers->readAllLayer.Pass(); },
        [] { readers->readAllRaw.Pass(); });
    delete readers;
    sqlite3_close(s.builtin);
    return 0;
}
