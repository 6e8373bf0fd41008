// The decoders' fuzz driver: damaged copies of a song are opened, read and
// sought the way the decks do it, and whatever crashes, hangs, takes too much
// memory or lets an unfit sample through is kept as a reproducer.
//
//   audio_fuzz batch FIXTURE SEED COUNT OUTDIR [FIRST]
//       mutants FIRST..COUNT-1 of FIXTURE, made from SEED; each is written to
//       OUTDIR/current.<ext> before it is tried, so a crash leaves it behind;
//       a hang or a memory blow-up is copied to OUTDIR/findings and ends the
//       process with status 3 (the script carries on after it).
//   audio_fuzz check FILE...      one file each, the same checks
//   audio_fuzz probe FILE         open plus the first second: time and memory
#include "AudioSource.h"
#include "SampleGuard.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime's allocator interface (its header is not always installed).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// A mutant may take this long (sanitizers make everything several times slower).
constexpr int kHangSeconds = 30;
// Heap a mutant may take beyond what the intact song takes.
constexpr int64_t kMemoryAllowance = 64ll << 20;

int64_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return int64_t(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 m = mallinfo2();
    return int64_t(m.uordblks + m.hblkhd);
#endif
}

struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    int64_t below(int64_t n) { return n > 0 ? int64_t(next() % uint64_t(n)) : 0; }
};

// The kinds of damage, named for the report.
enum Mutator { BitFlips, Truncate, ZeroChunk, RandomChunk, HeaderField, kMutators };
const char* const kMutatorNames[] = {"bitflip", "truncate", "zero", "random", "header"};

void mutate(QByteArray& b, Rng& rng, int kind) {
    const int64_t size = b.size();
    if (size < 32)
        return;
    char* p = b.data();
    switch (kind) {
    case BitFlips:
        for (int64_t i = 0, n = 1 + rng.below(16); i < n; ++i) {
            const int64_t at = rng.below(size);
            p[at] = char(uchar(p[at]) ^ (1u << rng.below(8)));
        }
        break;
    case Truncate:
        b.truncate(16 + rng.below(size - 16));
        break;
    case ZeroChunk:
    case RandomChunk: {
        const int64_t at = rng.below(size);
        const int64_t n = std::min<int64_t>(1 + rng.below(4096), size - at);
        for (int64_t i = 0; i < n; ++i)
            p[at + i] = kind == ZeroChunk ? '\0' : char(rng.next());
        break;
    }
    case HeaderField: {
        // Headers, tables and atoms sit near the start (or, for some files,
        // right at the end): a 1, 2 or 4 byte field set to an edge value.
        static const uint32_t kValues[] = {
            0,      1,          0x7f,       0x80,       0xff,       0x7fff,    0x8000,
            0xffff, 0x7fffffff, 0x80000000, 0xffffffff, 0x00010000, 0x01000000};
        const int64_t region = std::min<int64_t>(size, 8192);
        for (int64_t i = 0, n = 1 + rng.below(3); i < n; ++i) {
            const int64_t at = rng.below(3) == 0 ? size - 1 - rng.below(region) : rng.below(region);
            const uint32_t v =
                rng.below(4) == 0 ? uint32_t(rng.next()) : kValues[rng.below(std::size(kValues))];
            const int width = 1 << rng.below(3);
            for (int k = 0; k < width && at + k < size; ++k)
                p[at + k] = char(v >> (8 * (width - 1 - k)));
        }
        break;
    }
    default:
        break;
    }
}

// What one song did.
struct Outcome {
    bool opened = false;
    QString error;
    int64_t length = 0;
    int64_t delivered = 0;
    int64_t unfit = 0; // samples not finite or out of range
    double openMs = 0;
    double firstSecondMs = 0;
};

int64_t readChecked(AudioSource& s, std::vector<float>& buf, int64_t frames, Outcome& o) {
    const int64_t n = s.read(buf.data(), std::min<int64_t>(frames, int64_t(buf.size() / 2)));
    for (int64_t i = 0; i < n * 2; ++i)
        if (!(std::fabs(buf[size_t(i)]) <= kMaxSampleValue))
            ++o.unfit;
    return n;
}

// Opens, plays the first second, plays on to the end, then seeks around as a
// deck and its cue editor would.
Outcome exercise(const QByteArray& bytes, const QString& name, uint64_t seed) {
    Outcome o;
    QElapsedTimer t;
    t.start();
    std::unique_ptr<AudioSource> s = openAudioImage(bytes, name, &o.error);
    o.openMs = double(t.nsecsElapsed()) / 1e6;
    if (!s)
        return o;
    o.opened = true;
    o.length = s->lengthFrames();
    std::vector<float> buf(4096 * 2);
    int64_t second = s->sampleRate();
    while (second > 0) {
        const int64_t n = readChecked(*s, buf, std::min<int64_t>(second, 4096), o);
        if (n <= 0)
            break;
        second -= n;
        o.delivered += n;
    }
    o.firstSecondMs = double(t.nsecsElapsed()) / 1e6 - o.openMs;
    for (int64_t n; (n = readChecked(*s, buf, 4096, o)) > 0;)
        o.delivered += n;
    Rng rng(seed);
    for (int i = 0; i < 6; ++i) {
        const int64_t target = i == 5 ? o.length - 100 : rng.below(o.length + 1);
        s->seek(target);
        readChecked(*s, buf, 4096, o);
    }
    return o;
}

// Watches one mutant at a time: too long or too much heap ends the process.
class Watchdog {
public:
    Watchdog() : m_thread([this] { run(); }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }
    void arm(QString reproducer, QString findings, QString label, int64_t heapLimit) {
        std::lock_guard lock(m_mutex);
        m_reproducer = std::move(reproducer);
        m_findings = std::move(findings);
        m_label = std::move(label);
        m_heapLimit = heapLimit;
        m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kHangSeconds);
        m_armed = true;
        m_peak = 0;
    }
    int64_t disarm() {
        std::lock_guard lock(m_mutex);
        m_armed = false;
        return m_peak;
    }

private:
    void keep(const char* kind) {
        const QString to = QStringLiteral("%1/%2-%3").arg(m_findings, kind, m_label);
        QFile::remove(to);
        QFile::copy(m_reproducer, to);
        std::fprintf(stderr, "FINDING %s %s\n", kind, qPrintable(to));
        std::fflush(stderr);
        _exit(3);
    }
    void run() {
        std::unique_lock lock(m_mutex);
        while (!m_quit) {
            m_cv.wait_for(lock, std::chrono::milliseconds(2));
            if (!m_armed)
                continue;
            const int64_t heap = heapInUse();
            m_peak = std::max(m_peak, heap);
            if (heap > m_heapLimit)
                keep("memory");
            if (std::chrono::steady_clock::now() > m_deadline)
                keep("hang");
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_quit = false;
    bool m_armed = false;
    QString m_reproducer, m_findings, m_label;
    int64_t m_heapLimit = 0;
    int64_t m_peak = 0;
    std::chrono::steady_clock::time_point m_deadline;
    std::thread m_thread;
};

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

int batch(const QString& fixture, uint64_t seed, int64_t count, const QString& outDir,
          int64_t first) {
    const QByteArray intact = readFile(fixture);
    if (intact.isEmpty()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(fixture));
        return 2;
    }
    const QString ext = QFileInfo(fixture).suffix();
    const QString name = QFileInfo(fixture).fileName();
    QDir().mkpath(outDir + "/findings");
    const QString current = outDir + "/current." + ext;

    Watchdog dog;
    // What the intact song costs, as the yardstick for the mutants.
    const int64_t base = heapInUse();
    dog.arm(fixture, outDir + "/findings", "intact", INT64_MAX);
    exercise(intact, name, seed);
    const int64_t intactCost = dog.disarm() - base;

    for (int64_t i = first; i < count; ++i) {
        Rng rng(seed * 1000003ull + uint64_t(i));
        QByteArray bytes = intact;
        QStringList kinds;
        for (int64_t k = 0, n = 1 + rng.below(3); k < n; ++k) {
            const int kind = int(rng.below(kMutators));
            mutate(bytes, rng, kind);
            kinds << kMutatorNames[kind];
        }
        writeFile(current, bytes);
        // The index goes out first: after a crash the script knows which one it was.
        std::printf("mutant %lld %s\n", static_cast<long long>(i), qPrintable(kinds.join('+')));
        std::fflush(stdout);
        const QString label = QStringLiteral("%1-%2-%3.%4")
                                  .arg(QFileInfo(fixture).baseName())
                                  .arg(seed)
                                  .arg(i)
                                  .arg(ext);
        dog.arm(current, outDir + "/findings", label,
                heapInUse() + std::max<int64_t>(intactCost, 0) + kMemoryAllowance);
        const Outcome o = exercise(bytes, name, uint64_t(i));
        dog.disarm();
        if (o.unfit > 0) {
            const QString to = outDir + "/findings/unfit-" + label;
            writeFile(to, bytes);
            std::fprintf(stderr, "FINDING unfit %s\n", qPrintable(to));
        }
    }
    std::printf("done %lld\n", static_cast<long long>(count));
    return 0;
}

int check(const QStringList& files) {
    int bad = 0;
    Watchdog dog;
    for (const QString& path : files) {
        const QByteArray bytes = readFile(path);
        const int64_t base = heapInUse();
        dog.arm(path, QDir::tempPath(), "check", INT64_MAX);
        const Outcome o = exercise(bytes, QFileInfo(path).fileName(), 1);
        const int64_t peak = dog.disarm() - base;
        std::printf("%s: %s length %lld delivered %lld unfit %lld open %.1f ms first second "
                    "%.1f ms peak heap +%.1f MB\n",
                    qPrintable(QFileInfo(path).fileName()),
                    o.opened ? "played" : qPrintable("refused (" + o.error + ")"),
                    static_cast<long long>(o.length), static_cast<long long>(o.delivered),
                    static_cast<long long>(o.unfit), o.openMs, o.firstSecondMs,
                    double(peak) / (1 << 20));
        bad += o.unfit > 0;
    }
    return bad > 0 ? 1 : 0;
}

// Open plus the first second, in a fresh process: wall time and how far the
// peak resident size rose above what the process had before the open.
int probe(const QString& path) {
    const QByteArray bytes = readFile(path);
    struct rusage before {};
    getrusage(RUSAGE_SELF, &before);
    QElapsedTimer t;
    t.start();
    QString error;
    std::unique_ptr<AudioSource> s = openAudioFile(path, &error);
    int64_t got = 0;
    if (s) {
        std::vector<float> buf(4096 * 2);
        while (got < s->sampleRate()) {
            const int64_t n = s->read(buf.data(), std::min<int64_t>(4096, s->sampleRate() - got));
            if (n <= 0)
                break;
            got += n;
        }
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    struct rusage after {};
    getrusage(RUSAGE_SELF, &after);
    std::printf(
        "%s: %s, %.1f ms, peak memory +%.1f MB\n", qPrintable(QFileInfo(path).fileName()),
        s ? qPrintable(QStringLiteral("played %1 frames of %2").arg(got).arg(s->lengthFrames()))
          : qPrintable("refused (" + error + ")"),
        ms, double(after.ru_maxrss - before.ru_maxrss) / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() >= 5 && args[0] == "batch")
        return batch(args[1], args[2].toULongLong(), args[3].toLongLong(), args[4],
                     args.size() > 5 ? args[5].toLongLong() : 0);
    if (args.size() >= 2 && args[0] == "check")
        return check(args.mid(1));
    if (args.size() == 2 && args[0] == "probe")
        return probe(args[1]);
    std::fprintf(stderr,
                 "usage: audio_fuzz batch FIXTURE SEED COUNT OUTDIR [FIRST] | check FILE... "
                 "| probe FILE\n");
    return 2;
}
