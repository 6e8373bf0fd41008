// Choosing a parent playlist of 20 membership lists on 100,000 songs and 200,000 memberships:
// the song grid's first screen (filter text, statement, the data-access object's row set, rows
// read lazily, the visible cells' texts), beside the same statement on raw SQLite reading the
// same rows and columns. Also the parent's filter as a join on the membership rows, which the
// tree no longer makes: what it costs and how many rows it gives.
#include "AdsQuery.h"
#include "BenchSupport.h"
#include "IniFile.h"
#include "SqlDialect.h"
#include "uDataUnit.h"
#include "uPlayListTree.h"
#include "uSongGridModel.h"
#include "uSongSearch.h"

#include <QElapsedTimer>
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
    conn.Execute("COMMIT");
}

QString ParentFilter() {
    return setup->tree.FilterText(setup->tree.FindNode("101"));
}

// The parent's filter as a join on the membership rows.
QString JoinFilter() {
    QStringList parts;
    for (int c = 1; c <= Children; ++c)
        parts << QString(" (b.PlayListID = '101%1') ").arg(c, 3, 10, QChar('0'));
    return " ( " + parts.join(" or ") + " ) ";
}

qint64 ReadScreen(TSongGridModel& model) {
    qint64 chars = 0;
    const int rows = qMin(ScreenRows, model.rowCount());
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            chars += model.data(model.index(r, c)).toString().size();
    return chars;
}

// The choice of the list as the grid refresh runs it.
qint64 ChooseLayer(const QString& filter) {
    Setup& s = *setup;
    s.dataSet->SetPlayListQuery(s.search.GridStatement(QString(), filter));
    s.model.Reload();
    return ReadScreen(s.model);
}

qint64 ChooseRaw(const QString& filter) {
    TSongSearch search;
    const QByteArray sql =
        SqlDialect::Rewrite(search.GridStatement(QString(), filter).join('\n')).toUtf8();
    sqlite3* db = setup->dataSet->AdsConnection.Handle();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "SQLite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    int columns[5];
    for (int c = 0; c < 5; ++c) {
        columns[c] = -1;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i)
            if (QString::fromUtf8(sqlite3_column_name(stmt, i))
                    .compare(ScreenColumns[c], Qt::CaseInsensitive) == 0) {
                columns[c] = i;
                break;
            }
    }
    qint64 chars = 0;
    for (int r = 0; r < TSongGridModel::FirstBatch && sqlite3_step(stmt) == SQLITE_ROW; ++r)
        for (int c : columns)
            if (r < ScreenRows)
                chars +=
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                      sqlite3_column_bytes(stmt, c))
                        .size();
    sqlite3_finalize(stmt);
    return chars;
}

int CountRows(const QString& filter) {
    TSongSearch search;
    TAdsQuery q(&setup->dataSet->AdsConnection);
    q.SetSQL(QStringLiteral("Select Count(*) as Totaal from (%1)")
                 .arg(search.GridStatement(QString(), filter).join('\n')));
    q.Open();
    return q.FieldByName("Totaal").AsInteger();
}

void PrintPlan(const QString& filter) {
    TSongSearch search;
    const QByteArray sql =
        "EXPLAIN QUERY PLAN " +
        SqlDialect::Rewrite(search.GridStatement(QString(), filter).join('\n')).toUtf8();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(setup->dataSet->AdsConnection.Handle(), sql.constData(), -1, &stmt, nullptr);
    QStringList steps;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        steps.append(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3))));
    sqlite3_finalize(stmt);
    std::printf("plan: %s\n", qPrintable(steps.join(QStringLiteral("; "))));
}

double Ms(const std::function<void()>& fn) {
    QElapsedTimer t;
    t.start();
    fn();
    return double(t.nsecsElapsed()) / 1e6;
}

void Compare(const char* what, const QString& filter, int rounds) {
    std::vector<double> layer, raw, ratios;
    for (int i = 0; i < rounds; ++i) {
        const double a = Ms([&] { ChooseLayer(filter); });
        const double b = Ms([&] { ChooseRaw(filter); });
        layer.push_back(a);
        raw.push_back(b);
        ratios.push_back(a / b);
    }
    std::printf("%-28s layer %8.2f ms   raw SQLite %8.2f ms   ratio %5.2fx   (%d rows in all)\n",
                what, Median(layer), Median(raw), Median(ratios), CountRows(filter));
}

void BM_ParentLayer(benchmark::State& state) {
    const QString filter = ParentFilter();
    for (auto _ : state)
        benchmark::DoNotOptimize(ChooseLayer(filter));
}
void BM_ParentRaw(benchmark::State& state) {
    const QString filter = ParentFilter();
    for (auto _ : state)
        benchmark::DoNotOptimize(ChooseRaw(filter));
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

    QByteArray def = "101,Parent,False\n";
    for (int c = 1; c <= Children; ++c)
        def += QString("101%1,Child %1,False\n").arg(c, 3, 10, QChar('0')).toUtf8();
    QFile file(s.dir.filePath("PlayLists.def"));
    file.open(QIODevice::WriteOnly);
    file.write(def);
    file.close();
    s.tree.LoadTree(file.fileName(), QString());
    s.model.SetColumns(ScreenColumns);
    s.model.SetQuery(s.dataSet->GetDataSet());

    benchmark::RegisterBenchmark("ChooseParent/layer", BM_ParentLayer)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ChooseParent/raw", BM_ParentRaw)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (start.filtered)
        return 0;

    std::printf("\n%d songs, %d memberships in %d child lists; first %d rows x %d columns sorted "
                "by artist (wall-clock medians of paired runs)\n",
                SongCount, Memberships, Children, ScreenRows, int(ScreenColumns.size()));
    PrintPlan(ParentFilter());
    Compare("parent (membership lookup)", ParentFilter(), 21);
    Compare("one child list", " (b.PlayListID = '101001') ", 21);
    PrintPlan(JoinFilter());
    Compare("parent as a join", JoinFilter(), 11);
    return 0;
}
