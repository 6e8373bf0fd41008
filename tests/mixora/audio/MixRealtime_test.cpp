// What makes the mixer fit for a sound card's thread and for offline
// measurement: the render never allocates, an offline render comes out the
// same every time, and in real time events reach the owner thread.
#include "AudioFixtures.h"
#include "MixHarness.h"
#include "NullSink.h"
#include "OfflineSink.h"
#include "TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

using namespace MixHarness;

// Counts allocations made on a thread while it is marked; everything else
// passes straight through to malloc and free. Sanitizers bring allocators of
// their own, so under them nothing is counted (and the test is skipped).
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define MIX_COUNT_ALLOCATIONS 0
#else
#define MIX_COUNT_ALLOCATIONS 1
#endif

namespace {
thread_local bool t_counting = false;
std::atomic<int> g_allocations{0};
} // namespace

#if MIX_COUNT_ALLOCATIONS
void* operator new(std::size_t size) {
    if (t_counting)
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    if (p != nullptr && t_counting)
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
#endif

namespace {

QString fixture(const char* name, AudioFixtures::Encoding encoding,
                const std::function<AudioFixtures::PcmSignal()>& make) {
    QString error;
    const QString path = AudioFixtures::cachedFixture(name, encoding, make, &error);
    EXPECT_FALSE(path.isEmpty()) << error.toStdString();
    return path;
}

} // namespace

TEST(MixRealtime, RenderingNeverAllocatesWhateverTheStreamsDo) {
    if (!MIX_COUNT_ALLOCATIONS)
        GTEST_SKIP() << "allocations are not counted under a sanitizer";
    OfflineRig rig;
    AudioEngine& e = *rig.engine;
    StreamOptions tempo;
    tempo.tempo = true;
    tempo.speakers = SpeakerPair::Front;
    const StreamHandle a = e.createFromSource(sine(44100, 30.0, 440.0), tempo);
    const StreamHandle b = e.createFromSource(ramp(48000, 30 * 48000));
    const StreamHandle c = e.createFromSource(sine(96000, 30.0, 1000.0));
    for (int band = 0; band < 3; ++band)
        e.setEq(a, band, EqBand{125.0f * float(1 << (3 * band)), 18.0f, 6.0f});
    e.setLoop(b, 48000, 72000);
    e.setSync(a, SyncKind::Position, 44100, [] {});
    e.setSync(c, SyncKind::End, 0, [] {});
    e.link(a, c);
    e.play(a);
    e.play(b);

    std::vector<float> buffer(480 * 2);
    int allocations = 0;
    auto renderBlocks = [&](int blocks) {
        for (int i = 0; i < blocks; ++i) {
            g_allocations = 0;
            t_counting = true;
            rig.sink->renderer()->render(buffer.data(), 480, 2);
            t_counting = false;
            allocations += g_allocations.load();
            e.deliverEvents();
        }
    };
    renderBlocks(100);
    // Changes of every kind while playing; each is applied inside a render.
    e.setTempo(a, 8.0);
    e.setRate(b, 50000, 300);
    e.setVolume(a, 1.5, 200);
    e.setPan(b, -60, 100);
    e.setGain(c, 0.5f, 0.7f);
    e.setEq(a, 1, EqBand{1000.0f, 12.0f, -15.0f});
    renderBlocks(100);
    e.setPosition(a, 300000);
    e.setPosition(c, 29 * 96000);
    e.setTempo(a, -30.0);
    e.pause(b);
    renderBlocks(100);
    e.play(b);
    e.stop(a);
    renderBlocks(100);
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(e.state(c), StreamState::Stopped) << "ran into its end";
}

TEST(MixRealtime, AnOfflineRenderIsTheSameEveryTime) {
    const QString song = fixture("mix-programme-mp3", AudioFixtures::Encoding::Mp3,
                                 [] { return AudioFixtures::programme(20.0); });
    const QString other = fixture("mix-clicks-ogg", AudioFixtures::Encoding::Ogg,
                                  [] { return AudioFixtures::clickTrack(20.0, 128.0); });
    TestFolder folder;

    auto run = [&](const QString& wav) {
        auto owned = std::make_unique<OfflineSink>(wav);
        OfflineSink* sink = owned.get();
        AudioEngine::Options options;
        options.offline = true;
        AudioEngine e(std::move(owned), options);
        EXPECT_TRUE(e.start());
        StreamOptions tempo;
        tempo.tempo = true;
        const StreamHandle a = e.createFile(song, tempo);
        const StreamHandle b = e.createFile(other);
        EXPECT_NE(a, 0u);
        EXPECT_NE(b, 0u);
        e.setTempo(a, 6.0);
        e.setEq(a, 0, EqBand{125.0f, 18.0f, -15.0f});
        e.setPosition(b, 2 * 44100);
        e.setLoop(b, 3 * 44100, 3 * 44100 + 41344);
        e.play(a);
        e.play(b);
        int events = 0;
        e.setSync(a, SyncKind::Position, 5 * 44100, [&] {
            ++events;
            e.setVolume(b, 0.0, 2000);
            e.setRate(b, 40000, 1000);
        });
        for (int step = 0; step < 40; ++step) {
            sink->renderFor(250);
            e.deliverEvents();
            if (step == 30)
                e.setPosition(a, 12 * 44100);
        }
        e.stop();
        EXPECT_EQ(events, 1);
        EXPECT_EQ(e.underruns(a) + e.underruns(b), 0);
    };
    run(folder.file("first.wav"));
    run(folder.file("second.wav"));
    const QByteArray first = folder.read("first.wav");
    EXPECT_GT(first.size(), 10 * 48000 * 8);
    EXPECT_TRUE(first == folder.read("second.wav"));
}

TEST(MixRealtime, OnARealTimeOutputEventsReachTheOwnerThread) {
    AudioEngine e(std::make_unique<NullSink>());
    ASSERT_TRUE(e.start());
    const StreamHandle s = e.createFromSource(sine(48000, 0.3, 440.0));
    QThread* calledOn = nullptr;
    int calls = 0;
    e.setSync(s, SyncKind::End, 0, [&] {
        ++calls;
        calledOn = QThread::currentThread();
    });
    int level = -1;
    e.setSync(s, SyncKind::Position, 4800, [&] { level = e.level(s); });
    ASSERT_TRUE(e.preBuffer(s, 2000));
    e.play(s);
    QElapsedTimer timer;
    timer.start();
    while (calls == 0 && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(calledOn, QCoreApplication::instance()->thread());
    EXPECT_GT(level, 10000) << "a 0.5 sine was playing";
    EXPECT_EQ(e.state(s), StreamState::Stopped);
    EXPECT_DOUBLE_EQ(e.position(s), 0.3 * 48000);
    EXPECT_EQ(e.underruns(s), 0);
}

TEST(MixRealtime, ALateDecoderGivesSilenceNeverAWaitAndPreBufferingAvoidsIt) {
    auto owned = std::make_unique<MemorySink>();
    MemorySink* sink = owned.get();
    AudioEngine e(std::move(owned)); // real time: renders never wait
    ASSERT_TRUE(e.start());
    // Once stuck, the decoder stays blocked until the test opens the gate after the render;
    // a render that waited for it would only return when the decoder gave up (stuckTooLong).
    std::atomic<bool> stuck{false};
    std::atomic<bool> stuckTooLong{false};
    QSemaphore gate;
    auto source = std::make_unique<GeneratedSource>(48000, 30 * 48000, [&](int64_t, int c) {
        if (stuck && c == 0) {
            if (gate.tryAcquire(1, 10000)) {
                gate.release();
            } else {
                stuckTooLong = true;
                stuck = false;
            }
        }
        return 0.25f;
    });
    const StreamHandle s = e.createFromSource(std::move(source));
    e.setPosition(s, 96000);
    // A real-time output renders all the time, and a stream at rest lets go
    // of the blocks decoded before the seek then; the feeder may have filled
    // its whole ring with them already.
    sink->render(480);
    ASSERT_TRUE(e.preBuffer(s, 2000));
    e.play(s);
    sink->render(480);
    EXPECT_NE(sink->at(480, 0), 0.0f) << "primed: sound from the first frame";
    EXPECT_EQ(e.underruns(s), 0);

    // Now the decoder is stuck: a seek cannot be served, and the render plays silence for
    // this stream instead of waiting for it.
    stuck = true;
    e.setPosition(s, 480000);
    sink->render(4800);
    const bool waited = stuckTooLong;
    gate.release();
    EXPECT_FALSE(waited) << "the render waited for the decoder";
    EXPECT_GT(e.underruns(s), 0);
    EXPECT_EQ(sink->at(sink->frames() - 1, 0), 0.0f);
    EXPECT_DOUBLE_EQ(e.position(s), 480000.0) << "silence does not move the position";
    stuck = false;
    e.stop();
}
