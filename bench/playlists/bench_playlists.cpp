// Choosing a parent playlist of 20 membership lists on 100,000 songs and 200,000 memberships:
// the song grid's first screen (filter text, statement, the data-access object's row set, rows
// read lazily, the visible cells' texts), beside raw SQLite running the same statements and
// reading the same rows and columns. For a parent the layer runs two: the look at its lists'
// size that picks the form of the grid's statement, then the grid's statement; both are run on
// raw SQLite too (aim: within 1.2x, and under 50 ms). The grid's statement alone on raw SQLite
// is printed as well. Also a parent whose 20 lists hold few songs (the grid then reads every
// song to fill its screen), one membership list, and the parent's filter as a join on the
// membership rows, which the tree does not make: what it costs and how many rows it gives.
#include "AdsQuery.h"
#include "BenchSupport.h"
#include "GridScreen.h"
#include "IniFile.h"
#include "SqlDialect.h"
#include "uDataUnit.h"
#include "uPlayListMembership.h"
#include "uPlayListTree.h"
#include "uSongGridModel.h"
#include "uSongSearch.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

#include <sqlite3.h>

namespace {

constexpr int SongCount = 100000;
constexpr int Children = 20;
constexpr int Memberships = 200000;
constexpr int ScreenRows = 40;
const QStringList ScreenColumns = {"Artist", "Title", "Genre", "BPM", "LastPlayed"};

struct Setup {
    QTemporaryDir dir;
    QString lastLookup; // the last statement the tree's look at the lists' size ran
    std::unique_ptr<TAdsPlayListDataSet> dataSet;
    TPlayListTree tree;
    TSongGridModel model;
    TSongSearch search;
};
Setup* setup = nullptr;

QString Guid(int i) {
    return QString("{%1-0000-4000-8000-000000000000}").arg(i, 8, 16, QChar('0')).toUpper();
}

void Fill(TAdsConnection& conn) {
    SyllableNames names(7);
    std::mt19937& rng = names.rng;
    conn.Execute("BEGIN");
    TAdsQuery q(&conn);
    q.SetSQL("Insert Into MP3 (MP3GUID, Filename, Artist, Title, Genre, BPM, LastPLayed, "
             "Available, Deleted) VALUES (?, ?, ?, ?, ?, ?, '2023/01/01 12:00:00.000', True, "
             "False)");
    for (int i = 0; i < SongCount; ++i) {
        const QString artist = names.Word(2) + ' ' + names.Word(3);
        const QString title = names.Word(3);
        q.Bind(1, Guid(i));
        q.Bind(2, QString("/music/%1.mp3").arg(i));
        q.Bind(3, artist);
        q.Bind(4, title);
        q.Bind(5, names.Genre());
        q.Bind(6, QString::number(90 + int(rng() % 60)));
        q.ExecSQL();
    }
    // 10,000 different songs in each child list.
    TAdsQuery m(&conn);
    m.SetSQL("Insert Or Ignore Into PlayList (PlayListID, MP3GUID) VALUES (?, ?)");
    int rows = 0;
    for (int child = 1; rows < Memberships; ++child) {
        for (int k = 0; k < Memberships / Children && rows < Memberships; ++k, ++rows) {
            m.Bind(1, QString("101%1").arg((child - 1) % Children + 1, 3, 10, QChar('0')));
            m.Bind(2, Guid(int(rng() % SongCount)));
            m.ExecSQL();
        }
    }
    // A second parent whose 20 lists hold 5 songs each.
    for (int child = 1; child <= Children; ++child)
        for (int k = 0; k < 5; ++k) {
            m.Bind(1, QString("102%1").arg(child, 3, 10, QChar('0')));
            m.Bind(2, Guid(int(rng() % SongCount)));
            m.ExecSQL();
        }
    conn.Execute("COMMIT");
}

QString ParentFilter(const char* id = "101") {
    return setup->tree.FilterText(setup->tree.FindNode(QLatin1String(id)));
}

// The parent's filter as a join on the membership rows.
QString JoinFilter() {
    QStringList parts;
    for (int c = 1; c <= Children; ++c)
        parts << QString(" (b.PlayListID = '101%1') ").arg(c, 3, 10, QChar('0'));
    return " ( " + parts.join(" or ") + " ) ";
}

// The choice of a list as the grid refresh runs it (id: a membership list's).
qint64 ChooseLayer(const QString& filter, const QString& id = {}) {
    Setup& s = *setup;
    s.dataSet->SetPlayListQuery(s.search.GridStatement(id, filter));
    s.model.Reload();
    return ReadScreen(s.model, ScreenRows);
}

qint64 ChooseRaw(const QString& filter, const QString& id = {}) {
    TSongSearch search;
    return RawScreen(setup->dataSet->AdsConnection.Handle(), search.GridStatement(id, filter),
                     ScreenColumns, ScreenRows);
}

int CountRows(const QString& filter, const QString& id) {
    TSongSearch search;
    TAdsQuery q(&setup->dataSet->AdsConnection);
    q.SetSQL(QStringLiteral("Select Count(*) as Totaal from (%1)")
                 .arg(search.GridStatement(id, filter).join('\n')));
    q.Open();
    return q.FieldByName("Totaal").AsInteger();
}

double Ms(const std::function<void()>& fn) {
    return Seconds(fn) * 1e3;
}

// A statement prepared and stepped on SQLite itself until its first row.
void RawFirstRow(const QString& sql) {
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(setup->dataSet->AdsConnection.Handle(), utf8.constData(), -1, &stmt,
                       nullptr);
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
}

// makeFilter is timed with the layer: choosing a parent makes its filter text then, and with
// it the look at its lists' size, which raw SQLite then runs before the grid's statement. Each
// layer run stands next to a raw run of the same statements and one of the grid's statement
// alone; the medians of the ratios of these pairs are printed.
void Compare(const char* what, const std::function<QString()>& makeFilter, int rounds,
             const QString& id = {}) {
    setup->lastLookup.clear();
    const QString filter = makeFilter();
    const QString lookup = setup->lastLookup;
    TSongSearch search;
    PrintPlan(setup->dataSet->AdsConnection.Handle(), search.GridStatement(id, filter));
    std::vector<double> layer, same, sameRatios, alone, aloneRatios;
    for (int i = 0; i < rounds; ++i) {
        const double a = Ms([&] { ChooseLayer(makeFilter(), id); });
        const double b = Ms([&] {
            if (!lookup.isEmpty())
                RawFirstRow(lookup);
            ChooseRaw(filter, id);
        });
        layer.push_back(a);
        same.push_back(b);
        sameRatios.push_back(a / b);
        if (!lookup.isEmpty()) {
            const double c = Ms([&] { ChooseRaw(filter, id); });
            alone.push_back(c);
            aloneRatios.push_back(a / c);
        }
    }
    std::printf("%-28s layer %8.2f ms   raw SQLite, same statements %8.2f ms   ratio %5.2fx   "
                "(%d rows in all)\n",
                what, Median(layer), Median(same), Median(sameRatios), CountRows(filter, id));
    if (!alone.empty())
        std::printf("%-28s        raw SQLite, the grid's statement alone %8.2f ms   ratio %5.2fx\n",
                    "", Median(alone), Median(aloneRatios));
}

void BM_ParentLayer(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ChooseLayer(ParentFilter()));
}
// Raw SQLite running the parent's statements (the look at its lists' size, then the grid's),
// or with alone the grid's statement only.
void RawParent(benchmark::State& state, const char* id, bool alone) {
    setup->lastLookup.clear();
    const QString filter = ParentFilter(id);
    const QString lookup = setup->lastLookup;
    for (auto _ : state) {
        if (!alone)
            RawFirstRow(lookup);
        benchmark::DoNotOptimize(ChooseRaw(filter));
    }
}
void BM_SparseParentLayer(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ChooseLayer(ParentFilter("102")));
}

} // namespace

int main(int argc, char** argv) {
    const BenchStart start(argc, argv);
    Setup s;
    setup = &s;
    qputenv("MIXORA_HOME", s.dir.path().toUtf8());
    s.dataSet = std::make_unique<TAdsPlayListDataSet>(s.dir.path());
    IniFile ini(s.dir.filePath("mixora.ini"));
    s.dataSet->OpenDatabase(ini);
    Fill(s.dataSet->AdsConnection);
    // The program's next start: checked tables with their statistics.
    s.dataSet->OpenDatabase(ini);
    s.dataSet->AdsConnection.Connect();
    s.dataSet->Threaded = false;

    QByteArray def = "101,Parent,False\n102,Sparse parent,False\n";
    for (int c = 1; c <= Children; ++c)
        for (const char* parent : {"101", "102"})
            def += QString("%1%2,Child %2,False\n")
                       .arg(QLatin1String(parent))
                       .arg(c, 3, 10, QChar('0'))
                       .toUtf8();
    QFile file(s.dir.filePath("PlayLists.def"));
    file.open(QIODevice::WriteOnly);
    file.write(def);
    file.close();
    s.tree.LoadTree(file.fileName(), QString());
    // The parents' filters as the main window makes them.
    TPlayListMembership membership(
        TMembershipHost{{}, [&s](const QString& sql, const QString& field) {
                            s.lastLookup = sql;
                            return s.dataSet->GetFieldValues(sql, field);
                        }});
    s.tree.MoreMembershipsThan = [&membership](const QStringList& ids, qint64 count) {
        return membership.MoreMembershipsThan(ids, count);
    };
    s.model.SetColumns(ScreenColumns);
    s.model.SetQuery(s.dataSet->GetDataSet());

    benchmark::RegisterBenchmark("ChooseParent/layer", BM_ParentLayer)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ChooseParent/raw", RawParent, "101", false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ChooseParent/raw_statement_alone", RawParent, "101", true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ChooseSparseParent/layer", BM_SparseParentLayer)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ChooseSparseParent/raw", RawParent, "102", false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ChooseSparseParent/raw_statement_alone", RawParent, "102", true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (start.filtered)
        return 0;

    std::printf("\n%d songs, %d memberships in %d child lists; first %d rows x %d columns sorted "
                "by artist (wall-clock medians of paired runs)\n",
                SongCount, Memberships, Children, ScreenRows, int(ScreenColumns.size()));
    Compare(
        "parent (many memberships)", [] { return ParentFilter("101"); }, 101);
    {
        // The parts of the layer's time: the filter text with its look at the lists' size, and
        // the grid's run of a statement made beforehand.
        std::vector<double> text, grid;
        const QString filter = ParentFilter("101");
        for (int i = 0; i < 21; ++i) {
            text.push_back(Ms([] { ParentFilter("101"); }));
            grid.push_back(Ms([&] { ChooseLayer(filter); }));
        }
        std::printf("  of which the filter text %.2f ms, the grid's row set and screen %.2f ms\n",
                    Median(text), Median(grid));
    }
    Compare(
        "parent of sparse lists", [] { return ParentFilter("102"); }, 101);
    Compare(
        "one membership list", [] { return QStringLiteral(" "); }, 11, QStringLiteral("101001"));
    Compare("parent as a join", JoinFilter, 5);
    return 0;
}
