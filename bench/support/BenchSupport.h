// Small helpers every benchmark program shares: the middle of a set of timings, and
// whether the command line picked benchmarks by filter (the programs then skip their
// own summary of ratios).
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

inline double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline bool HasBenchmarkFilter(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]).startsWith("--benchmark_filter"))
            return true;
    return false;
}

// The start every benchmark program makes: the application object, whether a filter picked
// benchmarks (then a program skips its own summary), and Google Benchmark's arguments.
struct BenchStart {
    BenchStart(int& argc, char** argv) : app(argc, argv), filtered(HasBenchmarkFilter(argc, argv)) {
        benchmark::Initialize(&argc, argv);
    }
    QCoreApplication app;
    bool filtered;
};
