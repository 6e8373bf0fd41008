// Adding 10,000 songs to the wait list as a large playlist copy does (list updates suspended
// while it holds the thread, the duplicate check on every song, the remaining time once at the
// end), beside the same number of appends of the same entries to a plain list; one update of
// the remaining time on the full list; and, for comparison, 10,000 adds one by one, each with
// its own caption update (as single adds from the remote control or an import that does not
// suspend updates would do).
#include "BenchSupport.h"
#include "uRecordStruct.h"
#include "uWaitList.h"

#include <QList>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int SongCount = 10000;
std::vector<std::unique_ptr<TRecordStruct>> songs;

void MakeSongs() {
    SyllableNames names(7);
    for (int i = 0; i < SongCount; ++i) {
        auto r = std::make_unique<TRecordStruct>();
        r->MP3GUID = QStringLiteral("{%1-0000-4000-8000-%2}")
                         .arg(i, 8, 16, QLatin1Char('0'))
                         .arg(static_cast<qulonglong>(names.rng()), 12, 16, QLatin1Char('0'))
                         .toUpper();
        r->Artist = names.Word(2) + QLatin1Char(' ') + names.Word(3);
        r->Title = names.Word(3) + QLatin1Char(' ') + names.Word(2);
        r->Genre = names.Genre();
        r->Duration = 120000 + int(names.rng() % 240000);
        songs.push_back(std::move(r));
    }
}

// The copy's loop: every song through AddToWaitList with its caller's arguments.
int CopyToWaitList(TWaitList& list, bool suspended = true) {
    int added = 0;
    if (suspended)
        list.BeginUpdate();
    for (const auto& song : songs)
        added += list.AddToWaitList(*song, TWaitListCaller::CopyPlaylist);
    if (suspended)
        list.EndUpdate();
    return added;
}

// The same entries appended to a plain list.
qsizetype AppendToPlainList(QList<TWaitListRecord>& plain) {
    for (const auto& s : songs) {
        TWaitListRecord e;
        e.Artist = s->Artist;
        e.Title = s->Title;
        e.Genre = s->Genre;
        e.MP3GUID = s->MP3GUID;
        e.Duration = s->Duration;
        e.ChosenByUser = true;
        plain.append(e);
    }
    return plain.size();
}

// Freeing the lists is left out of both timings.
void BM_CopyToWaitList(benchmark::State& state) {
    for (auto _ : state) {
        auto list = std::make_unique<TWaitList>();
        benchmark::DoNotOptimize(CopyToWaitList(*list));
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
}
void BM_AppendToPlainList(benchmark::State& state) {
    for (auto _ : state) {
        auto plain = std::make_unique<QList<TWaitListRecord>>();
        benchmark::DoNotOptimize(AppendToPlainList(*plain));
        state.PauseTiming();
        plain.reset();
        state.ResumeTiming();
    }
}
void BM_Caption(benchmark::State& state) {
    TWaitList list;
    CopyToWaitList(list);
    for (auto _ : state) {
        list.UpdateWaitListCaption();
        benchmark::DoNotOptimize(list.CaptionTime());
    }
}

// The thread's CPU time: on a machine shared with other builds, wall-clock time mostly
// measures the neighbours.
double Ms(const std::function<void()>& fn) {
    timespec a{}, b{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    fn();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    return double(b.tv_sec - a.tv_sec) * 1e3 + double(b.tv_nsec - a.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    const BenchStart start(argc, argv);
    MakeSongs();
    benchmark::RegisterBenchmark("WaitList/copy10000", BM_CopyToWaitList)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("WaitList/plainList10000", BM_AppendToPlainList)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("WaitList/caption10000", BM_Caption)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (start.filtered)
        return 0;

    // Paired runs, so both sides see the same load on a shared machine.
    std::vector<double> layer, plain, ratios, captions, again, single;
    for (int run = 0; run < 21; ++run) {
        TWaitList list;
        QList<TWaitListRecord> raw;
        const double a = Ms([&] { CopyToWaitList(list); });
        const double b = Ms([&] { AppendToPlainList(raw); });
        layer.push_back(a);
        plain.push_back(b);
        ratios.push_back(a / b);
        captions.push_back(Ms([&] { list.UpdateWaitListCaption(); }));
        // The same playlist copied again: every song is on the list and skipped.
        again.push_back(Ms([&] { CopyToWaitList(list); }));
        if (run < 5) {
            TWaitList one;
            single.push_back(Ms([&] { CopyToWaitList(one, false); }));
        }
    }
    std::printf("\nSummary, %d songs (medians of paired runs, thread CPU time)\n", SongCount);
    std::printf("%-40s wait list %7.2f ms   plain list %7.2f ms   ratio %5.2fx\n",
                "copy to the wait list", Median(layer), Median(plain), Median(ratios));
    std::printf("%-40s %7.3f ms\n", "caption update on the full list", Median(captions));
    std::printf("%-40s %7.2f ms\n", "second copy (all skipped)", Median(again));
    std::printf("%-40s %7.2f ms\n", "10000 single adds, caption each", Median(single));
    return 0;
}
