// Importing songs: 2,000 tagged four-minute MP3 files into an empty library (tags, cue
// data, lookup by file name, the insert), beside ReadTags alone over the same files.
// Prints files per second and the ratio at the end.
#include "BenchSupport.h"
#include "IniFile.h"
#include "TaggedMp3Files.h"
#include "uDataUnit.h"
#include "uImport.h"
#include "uMP3Tag_Mixora.h"
#include "uSqlExecutor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

namespace {

// Each import must add exactly this many files: main checks the warm-up import against it, and
// each benchmark iteration counts it as its items.
constexpr int kFiles = 2000;
// The length of every generated file, passed to TaggedMp3Folder and printed in the summary title;
// 240 s is four minutes.
constexpr double kSeconds = 240.0;
std::vector<QString> files;
QString songsFolder;
QString libraries;
int runs = 0;

// One import into a new, empty library; the seconds of the import alone.
double importOnce(int* added = nullptr) {
    // runs++ makes lib0, lib1, lib2 and so on, so every import opens a library folder that no
    // earlier run has used.
    const QString folder = libraries + QStringLiteral("/lib%1").arg(runs++);
    QDir().mkpath(folder);
    IniFile ini(folder + QStringLiteral("/mixora.ini"));
    TAdsPlayListDataSet dataSet(folder);
    dataSet.OpenDatabase(ini);
    dataSet.AdsConnection.Connect();
    TSqlExecutor executor(dataSet.AdsConnection, &dataSet);
    TSongImport import(dataSet.AdsConnection, [&executor](const QString& sql) {
        return executor.ExecuteSQL(sql, true, true);
    });
    // The clock starts only after the folder, the database and the connection exist, so only Start
    // and the batches are timed.
    QElapsedTimer clock;
    clock.start();
    import.Start({songsFolder});
    while (import.StepBatch()) {
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    // Only the warm-up import in main passes a counter; the benchmark and summary calls leave
    // added null.
    if (added)
        *added = import.Added;
    return seconds;
}

double readTagsOnce() {
    QElapsedTimer clock;
    clock.start();
    int found = 0;
    // Counting files with a non-empty title makes the result depend on every ReadTags call, and
    // DoNotOptimize then keeps the loop from being dropped.
    for (const QString& f : files)
        found += !ReadTags(f).Title.isEmpty();
    benchmark::DoNotOptimize(found);
    return clock.nsecsElapsed() / 1e9;
}

void BM_Import(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(importOnce());
    // Items are files, so three iterations count 6,000 and the rate is in files per second.
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_ReadTags(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(readTagsOnce());
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void summary() {
    const QByteArray title =
        QStringLiteral("Summary, %1 MP3 files of %2 s into an empty library, warm: "
                       "median of 3 paired runs")
            .arg(kFiles)
            .arg(kSeconds)
            .toUtf8();
    // The lambda calls importOnce with its default null argument, since a function with a default
    // parameter cannot be passed directly as a no-argument callable.
    PrintPairedRates(
        title.constData(), kFiles, 3, "import", [] { return importOnce(); }, "ReadTags",
        readTagsOnce, "time of the import over ReadTags alone");
}

} // namespace

int main(int argc, char** argv) {
    const BenchStart start(argc, argv);
    const TaggedMp3Folder made(kFiles, kSeconds);
    files = made.files;
    if (files.empty())
        return 1;
    songsFolder = made.folder.path() + QStringLiteral("/songs");
    libraries = made.folder.path() + QStringLiteral("/libraries");
    int added = 0;
    // This untimed warm-up import also checks that every file is added before anything is
    // measured.
    importOnce(&added);
    if (added != kFiles) {
        std::fprintf(stderr, "the import added %d of %d files\n", added, kFiles);
        return 1;
    }
    benchmark::RegisterBenchmark("import/mp3/import", BM_Import)
        ->UseManualTime()
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("import/mp3/ReadTags", BM_ReadTags)
        ->UseManualTime()
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    // The summary runs only when no benchmark filter narrowed the run.
    if (!start.filtered)
        summary();
    benchmark::Shutdown();
    return 0;
}
