// Small helpers every benchmark program shares: the middle of a set of timings, and
// whether the command line picked benchmarks by filter (the programs then skip their
// own summary of ratios).
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>
#include <random>
#include <vector>

inline double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Wall-clock seconds one run of `work` takes.
inline double Seconds(const std::function<void()>& work) {
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e9;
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

// Song texts made of syllables ("Kalomi Rateno"), from a seeded generator so every run
// makes the same library; optionally one word in ten gets a letter outside ASCII.
class SyllableNames {
public:
    explicit SyllableNames(unsigned seed, bool accents = false) : rng(seed), m_accents(accents) {}

    QString Word(int parts) {
        static const char* const syllables[] = {"ka", "lo", "mi", "ra", "te", "su", "no", "vi",
                                                "de", "ba", "zo", "pe", "ri", "gu", "fa", "ho"};
        static const char* const accented[] = {"É", "ö", "ß", "ñ", "Ø", "ç"};
        QString w;
        for (int i = 0; i < parts; ++i)
            w += QLatin1String(syllables[rng() % 16]);
        w[0] = w[0].toUpper();
        if (m_accents && rng() % 10 == 0)
            w.insert(1, QString::fromUtf8(accented[rng() % 6]));
        return w;
    }
    QString Genre() {
        static const char* const genres[] = {"Pop", "Rock", "Dance", "Jazz", "Chanson"};
        return QLatin1String(genres[rng() % 5]);
    }

    std::mt19937 rng;

private:
    bool m_accents;
};
