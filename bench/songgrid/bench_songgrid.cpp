// One quick-search keystroke on 100,000 songs, through to the first screen of rows in the song
// grid's model (statement built, run by the data-access object, rows read lazily, the visible
// cells' texts made), beside the same SELECT on raw SQLite reading the same rows and columns.
// Also what the search index costs: the import with and without its triggers, its build at a
// start, and the database file's size with and without it.
#include "AdsQuery.h"
#include "BenchSupport.h"
#include "GridScreen.h"
#include "IniFile.h"
#include "SqlDialect.h"
#include "uDataUnit.h"
#include "uSearchIndex.h"
#include "uSongGridModel.h"
#include "uSongSearch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <time.h>

#include <sqlite3.h>

namespace {

constexpr int SongCount = 100000;
constexpr int ScreenRows = 40;
const QStringList ScreenColumns = {"Artist", "Title", "Genre", "BPM", "LastPlayed"};

struct Setup {
    QTemporaryDir dir;
    std::unique_ptr<TAdsPlayListDataSet> dataSet;
    TSongGridModel model;
    TSongSearch search;
};
Setup* setup = nullptr;

// Names from syllables as in the database benchmark: about one song in a hundred has "abc" in
// its artist or title.
void FillSongs(TAdsConnection& conn) {
    SyllableNames names(42);
    std::mt19937& rng = names.rng;
    auto word = [&names](int parts) { return names.Word(parts); };
    conn.Execute("BEGIN");
    TAdsQuery q(&conn);
    q.SetSQL("Insert Into MP3 (MP3GUID, Filename, Artist, Title, Genre, Year, BPM, LastPLayed, "
             "Duration, Memo, Available, Deleted) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, True, "
             "False)");
    for (int i = 0; i < SongCount; ++i) {
        QString artist = word(2) + ' ' + word(3);
        QString title = word(3) + ' ' + word(2);
        if (i % 200 == 0)
            artist.insert(2, "ABC");
        else if (i % 200 == 100)
            title.append(" abc");
        const QString genre = names.Genre();
        q.Bind(1, QString("{%1-0000-4000-8000-%2}")
                      .arg(i, 8, 16, QChar('0'))
                      .arg(static_cast<qulonglong>(rng()), 12, 16, QChar('0'))
                      .toUpper());
        q.Bind(2, QString("/music/%1/%2 - %3.mp3").arg(genre, artist, title));
        q.Bind(3, artist);
        q.Bind(4, title);
        q.Bind(5, genre);
        q.Bind(6, QString::number(1960 + static_cast<int>(rng() % 60)));
        q.Bind(7, QString::number(90 + static_cast<int>(rng() % 60)));
        q.Bind(8, QString("2023/%1/%2 12:00:00.000")
                      .arg(1 + static_cast<int>(rng() % 12), 2, 10, QChar('0'))
                      .arg(1 + static_cast<int>(rng() % 28), 2, 10, QChar('0')));
        q.Bind(9, static_cast<int>(120000 + rng() % 240000));
        q.Bind(10, QString());
        q.ExecSQL();
    }
    conn.Execute("COMMIT");
}

// The search index as the song grid panel hands it to its search state.
void UseIndex(TSongSearch& search) {
    search.CountIndexMatches = [](const QString& match, qint64 limit) {
        return setup->dataSet->CountIndexMatches(match, limit);
    };
}

// The keystroke as the panel's search timer runs it: statement, the data-access object's
// SetPlayListQuery, the model reloaded, optionally the remembered row looked for, the screen.
qint64 KeystrokeLayer(const QString& editText, bool findRemembered) {
    Setup& s = *setup;
    const QString remembered =
        findRemembered && s.model.rowCount() > 0 ? s.model.FieldText(0, "MP3GUID") : QString();
    s.search.SetSearchEditText(editText);
    s.dataSet->Threaded = false;
    s.dataSet->SetPlayListQuery(s.search.GridStatement(QString(), QString()));
    s.model.Reload();
    if (!remembered.isEmpty())
        s.model.FindRow("MP3GUID", remembered);
    return ReadScreen(s.model, ScreenRows);
}

// The same SELECT on SQLite itself: prepared, stepped for the first screen's rows, the same
// columns read as text.
qint64 KeystrokeRaw(const QString& editText) {
    TSongSearch search;
    UseIndex(search);
    search.SetSearchEditText(editText);
    return RawScreen(setup->dataSet->AdsConnection.Handle(),
                     search.GridStatement(QString(), QString()), ScreenColumns, ScreenRows);
}

// The song count that follows a refresh.
int CountLayer() {
    TAdsQuery q(&setup->dataSet->AdsConnection);
    q.SetSQL(QStringLiteral("Select Count(*) as Totaal from (%1)")
                 .arg(setup->dataSet->GetDataSet()->SQL()));
    q.Open();
    return q.FieldByName("Totaal").AsInteger();
}

void BM_KeystrokeLayer(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(KeystrokeLayer("abc", false));
}
void BM_KeystrokeRaw(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(KeystrokeRaw("abc"));
}

// SQLite's plan for the statement of a search, on one line.
void PrintPlan(const QString& editText) {
    TSongSearch search;
    UseIndex(search);
    search.SetSearchEditText(editText);
    PrintPlan(setup->dataSet->AdsConnection.Handle(), search.GridStatement(QString(), QString()));
}

double Ms(const std::function<void()>& fn) {
    QElapsedTimer t;
    t.start();
    fn();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// Layer and raw run alternately, round after round, so both meet the same load on a shared
// machine; wall-clock medians, as a user waits for them.
void Compare(const char* what, const QString& editText, bool findRemembered, int rounds) {
    std::vector<double> layer, raw, ratios;
    int rows = 0;
    for (int i = 0; i < rounds; ++i) {
        if (findRemembered) // the grid shows all songs, on its first row, before the key
            KeystrokeLayer(QString(), false);
        const double a = Ms([&] { KeystrokeLayer(editText, findRemembered); });
        rows = setup->model.rowCount();
        const double b = Ms([&] { KeystrokeRaw(editText); });
        layer.push_back(a);
        raw.push_back(b);
        ratios.push_back(a / b);
    }
    std::printf("%-34s layer %8.2f ms   raw SQLite %8.2f ms   ratio %6.2fx   (%d rows in model)\n",
                what, Median(layer), Median(raw), Median(ratios), rows);
}

void RunSummary() {
    PrintPlan(QStringLiteral("abc"));
    Compare("no search (all songs)", "", false, 21);
    Compare("\"k\" (most songs match)", "k", false, 21);
    Compare("\"kalo\" (common, 3+ characters)", "kalo", false, 21);
    Compare("\"abc\" (1% match)", "abc", false, 21);
    Compare("\"kalomi.\" (ends with)", "kalomi.", false, 21);
    Compare("\"~kalo\" (sound-alike)", "~kalo", false, 11);
    Compare("\"qqq\" (nothing matches)", "qqq", false, 11);
    Compare("\"abc\" + previous row looked for", "abc", true, 11);
}

// Where narrowing by the index stops paying: a keystroke with and without it, by how many songs
// the index finds (TSongSearch::PreFilterLimit).
void CompareNarrowing(const QString& editText) {
    TSongSearch& search = setup->search;
    const auto keep = search.CountIndexMatches;
    search.SetSearchEditText(editText);
    const qint64 found = setup->dataSet->CountIndexMatches(
        SearchIndex::MatchFor(search.SearchPattern()), std::numeric_limits<int>::max());
    std::vector<double> narrowed, scanned;
    for (int i = 0; i < 7; ++i) {
        search.CountIndexMatches = [](const QString&, qint64) { return qint64(0); };
        narrowed.push_back(Ms([&] { KeystrokeLayer(editText, false); }));
        search.CountIndexMatches = nullptr;
        scanned.push_back(Ms([&] { KeystrokeLayer(editText, false); }));
    }
    search.CountIndexMatches = keep;
    std::printf(
        "%-12s %6lld songs in the index: narrowed %8.2f ms   in the grid's order %8.2f ms\n",
        qPrintable("\"" + editText + "\""), static_cast<long long>(found), Median(narrowed),
        Median(scanned));
}

// The database file's size with everything written back into it.
qint64 FileSize(TAdsConnection& conn) {
    conn.Execute("PRAGMA wal_checkpoint(TRUNCATE)");
    return QFileInfo(conn.DatabaseFile()).size();
}

// The processor time this process has used, in milliseconds: on a machine that others share
// it says more about the work than the wall clock does.
double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct ImportTime {
    double wall;
    double cpu;
};

// An import of every song into a new database, with its closing step: with the search index's
// triggers, as the program makes the database, or without them, as before there was an index.
ImportTime Import(bool withIndex) {
    QTemporaryDir dir;
    TAdsPlayListDataSet dataSet(dir.path());
    IniFile ini(dir.filePath("mixora.ini"));
    dataSet.OpenDatabase(ini);
    if (!withIndex) {
        for (const char* trigger : {"MP3Search_Delete", "MP3Search_Update"})
            dataSet.AdsConnection.Execute(QStringLiteral("Drop Trigger %1").arg(trigger));
        dataSet.AdsConnection.Execute("Drop Table MP3Search");
        dataSet.AdsConnection.Execute("Drop Table MP3SearchQueue");
        dataSet.AdsConnection.Execute("Drop Table MP3SearchState");
        // The closing step then only refreshes the statistics (its catching up fails at once).
    }
    const double cpu = CpuMs();
    const double wall = Ms([&] {
        FillSongs(dataSet.AdsConnection);
        dataSet.AfterManyChanges();
    });
    return {wall, CpuMs() - cpu};
}

} // namespace

int main(int argc, char** argv) {
    const BenchStart start(argc, argv);
    const bool filtered = start.filtered;

    Setup s;
    setup = &s;
    qputenv("MIXORA_HOME", s.dir.path().toUtf8());
    s.dataSet = std::make_unique<TAdsPlayListDataSet>(s.dir.path());
    IniFile ini(s.dir.filePath("mixora.ini"));
    s.dataSet->OpenDatabase(ini); // the tables and their indexes as the program makes them
    const double importMs = Ms([&] { FillSongs(s.dataSet->AdsConnection); });
    // What an import does at its end.
    const double statisticsMs = Ms([&] { s.dataSet->AfterManyChanges(); });
    s.model.SetColumns(ScreenColumns);
    s.model.SetQuery(s.dataSet->GetDataSet());
    UseIndex(s.search);

    benchmark::RegisterBenchmark("Keystroke/abc/layer", BM_KeystrokeLayer)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Keystroke/abc/raw", BM_KeystrokeRaw)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (filtered)
        return 0;

    std::printf("\nImport of %d songs: %.0f ms; search index and statistics brought up to date "
                "at its end: %.0f ms\n",
                SongCount, importMs, statisticsMs);
    std::printf("\nSongs imported since the start (no restart; the import's end brought the index "
                "and the statistics up to date).\n");
    std::printf("Summary, %d songs, sorted by artist: one keystroke to the first %d rows "
                "x %d columns (wall-clock medians of paired runs)\n",
                SongCount, ScreenRows, static_cast<int>(ScreenColumns.size()));
    RunSummary();

    // The count the status bar shows, which follows once the first screen is up.
    std::vector<double> counts;
    int count = 0;
    for (int i = 0; i < 11; ++i) {
        KeystrokeLayer("abc", false);
        counts.push_back(Ms([&] { count = CountLayer(); }));
    }
    std::printf("%-34s %8.2f ms   (%d songs)\n", "song count after \"abc\"", Median(counts), count);

    // The same after the program's next start: its open-and-check leaves statistics, with
    // which SQLite knows that Deleted and Available hardly narrow anything and reads the rows
    // in the artist index's order.
    const double nextStartMs = Ms([&] { s.dataSet->OpenDatabase(ini); });
    std::printf("\nAfter the next start (the open-and-check's statistics; it took %.0f ms with the "
                "search index in step):\n",
                nextStartMs);
    s.dataSet->AdsConnection.Connect();
    RunSummary();

    std::printf("\nNarrowed by the index or not, by the number of songs it finds:\n");
    for (const char* text : {"abc", "kalomi", "mite", "kalo", "lom", "ka l", "o k"})
        CompareNarrowing(QString::fromUtf8(text));

    // The index's share of the file, and its build by a start that finds it missing.
    TAdsConnection& conn = s.dataSet->AdsConnection;
    s.dataSet->SetPlayListQuery({"Select * from MP3 where 0 = 1"});
    conn.Execute("VACUUM");
    const qint64 withIndex = FileSize(conn);
    for (const char* trigger : {"MP3Search_Delete", "MP3Search_Update"})
        conn.Execute(QStringLiteral("Drop Trigger %1").arg(trigger));
    conn.Execute("Drop Table MP3Search");
    conn.Execute("Drop Table MP3SearchQueue");
    conn.Execute("Drop Table MP3SearchState");
    conn.Execute("VACUUM");
    const qint64 withoutIndex = FileSize(conn);
    const double openMs = Ms([&] { s.dataSet->OpenDatabase(ini); });
    std::printf("\nDatabase file, %d songs: %.1f MB with the search index, %.1f MB without "
                "(+%.0f %%)\n",
                SongCount, withIndex / 1e6, withoutIndex / 1e6,
                100.0 * static_cast<double>(withIndex - withoutIndex) /
                    static_cast<double>(withoutIndex));
    std::printf("A start that builds the missing index: %.0f ms for the whole open-and-check "
                "(index in step afterwards: %s)\n",
                openMs, SearchIndex::InStep(conn) ? "yes" : "no");

    // The triggers' share of an import: new databases filled alternately, medians.
    std::vector<double> with, without, withCpu, withoutCpu;
    for (int i = 0; i < 3; ++i) {
        const ImportTime a = Import(true);
        const ImportTime b = Import(false);
        with.push_back(a.wall);
        without.push_back(b.wall);
        withCpu.push_back(a.cpu);
        withoutCpu.push_back(b.cpu);
    }
    const auto more = [](double a, double b) { return 100.0 * (a - b) / b; };
    std::printf("Import of %d songs into a new database, medians of 3 (wall clock / processor "
                "time): with the index %.0f / %.0f ms, without %.0f / %.0f ms (+%.1f %% / +%.1f "
                "%%)\n",
                SongCount, Median(with), Median(withCpu), Median(without), Median(withoutCpu),
                more(Median(with), Median(without)), more(Median(withCpu), Median(withoutCpu)));
    return 0;
}
