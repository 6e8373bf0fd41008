// Small helpers every benchmark program shares: the middle of a set of timings, and
// whether the command line picked benchmarks by filter (the programs then skip their
// own summary of ratios).
#pragma once

#include <QByteArray>
#include <algorithm>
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
