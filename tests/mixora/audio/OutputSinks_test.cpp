// The sinks: the paced null output, the offline WAV output and a PortAudio
// device that cannot be opened.
#include "AudioSource.h"
#include "NullSink.h"
#include "OfflineSink.h"
#include "PortAudioSink.h"
#include "TempDir.h"
#include "WaitFor.h"

#include <QFile>
#include <QtEndian>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Counts what the sink asks for, from whatever thread it asks.
struct PacedRenderer : AudioRenderer {
    // Atomic because render runs on the sink's own thread while the test reads the count from its
    // thread.
    std::atomic<int64_t> frames{0};
    std::atomic<int> calls{0};
    std::atomic<int> badShape{0};
    // A call whose frame or channel count differs from these increments badShape, so both must be
    // set before start.
    int expectFrames = 0, expectChannels = 0;
    std::function<void()> onRender; // after each call, on the output's thread
    void render(float* out, int n, int channels) override {
        // Every mismatch counts, so a single odd-sized call is enough to fail the shape checks.
        if (n != expectFrames || channels != expectChannels)
            ++badShape;
        // The size_t cast makes n * channels a size_t product before the zero fill.
        std::fill_n(out, size_t(n) * channels, 0.0f);
        frames += n;
        ++calls;
        // The hook runs after frames was increased, so it sees the total that includes this call.
        if (onRender)
            onRender();
    }
};

// A different value for every sample: frame f, channel c.
float sampleAt(int64_t f, int c) {
    // (f * 7 + c * 13) % 2001 lies in 0..2000 for non-negative f and c, so subtracting 1000 and
    // dividing by 1024 keeps every sample within about ±0.977, below full scale, so 16-bit output
    // never clips it. For example, f = 1 and c = 1 give 20 - 1000 = -980, which is about -0.957.
    return float((f * 7 + c * 13) % 2001 - 1000) / 1024.0f;
}

// Writes interleaved samples indexed by absolute frame. Because frame persists across calls, a
// sink that renders in several blocks still produces one continuous pattern, and the file can be
// checked against sampleAt(i, ch) for each i.
struct PatternRenderer : AudioRenderer {
    int64_t frame = 0;
    void render(float* out, int n, int channels) override {
        // Sample c of frame i sits at i * channels + c, the interleaved layout the WAV data chunk
        // keeps.
        for (int i = 0; i < n; ++i, ++frame)
            for (int c = 0; c < channels; ++c)
                out[i * channels + c] = sampleAt(frame, c);
    }
};

// Reads a little-endian 16-bit value at byte offset at; the caller keeps at + 2 within the array.
quint16 u16(const QByteArray& b, int at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}
// The 32-bit counterpart of u16; the caller keeps at + 4 within the array.
quint32 u32(const QByteArray& b, int at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}

// Finds a chunk by walking the RIFF chunk list; -1 when absent.
int findChunk(const QByteArray& wav, const char* id, quint32* size) {
    // Skips the 12-byte RIFF header, which holds "RIFF", the size field and "WAVE".
    int at = 12;
    // Loops only while a full 8-byte chunk header (id and length) remains.
    while (at + 8 <= wav.size()) {
        const quint32 len = u32(wav, at + 4);
        // The id is compared against the first 4 bytes of the chunk header.
        if (wav.mid(at, 4) == id) {
            *size = len;
            // Returns the offset of the chunk's body, just past its 8-byte header.
            return at + 8;
        }
        // RIFF pads odd-length chunks to an even size, so an odd length adds one byte. A length of
        // 17 advances 8 + 17 + 1 = 26 bytes.
        at += 8 + int(len) + int(len & 1);
    }
    return -1;
}

} // namespace

// NullSink is given the lambda below as its clock, so the test decides exactly how much time has
// passed, and timeMoved tells the sink to look at that clock again.
TEST(OutputSinksTest, NullOutputRendersAsItsClockMovesNeverAheadAndWithoutDrift) {
    using Clock = std::chrono::steady_clock;
    // The output's time is the test's: it moves only when the test moves it.
    std::atomic<int64_t> nowMs{0};
    const Clock::time_point origin = Clock::now();
    auto now = [&nowMs, origin] { return origin + std::chrono::milliseconds(nowMs.load()); };
    // 4 channels at 48000 Hz with a 5 ms period: 48000 * 5 / 1000 = 240 frames per period, as
    // checked below.
    NullSink sink(4, 48000, 5, now);
    PacedRenderer renderer;
    renderer.expectFrames = sink.periodFrames();
    renderer.expectChannels = 4;
    // Never ahead: each period is rendered only once all of it is due.
    std::atomic<int64_t> ahead{0};
    renderer.onRender = [&] {
        // At 48000 Hz, 48 frames fall due each millisecond. ahead keeps the largest excess of
        // frames rendered over frames due, so any period rendered early leaves it positive.
        const int64_t dueFrames = nowMs.load() * 48;
        ahead = std::max(ahead.load(), renderer.frames.load() - dueFrames);
    };
    EXPECT_EQ(sink.periodFrames(), 240);

    ASSERT_TRUE(sink.start(&renderer));
    EXPECT_TRUE(sink.isRunning());
    // 300 ms in uneven steps, some shorter than a period: exactly 300 ms of frames, whatever
    // the steps, so late wake-ups never add up to drift.
    for (const int step : {1, 2, 3, 7, 50, 37, 100, 100}) {
        nowMs += step;
        sink.timeMoved();
        // The frames due, rounded down to whole periods. The steps bring nowMs to 1, 3, 6, 13, 63,
        // 100, 200 and 300. At 6 ms that is 288 frames, which rounds down to 240; at 300 ms it is
        // 14400 frames, exactly 60 periods.
        const int64_t whole = nowMs.load() * 48 / 240 * 240;
        ASSERT_TRUE(WaitFor([&] { return sink.framesRendered() >= whole; })) << nowMs.load();
    }
    // 300 * 48 = 14400. Because the total is exact after uneven steps, rendering follows the
    // clock's total and not the count of wake-ups.
    EXPECT_EQ(sink.framesRendered(), 300 * 48);
    EXPECT_EQ(renderer.frames.load(), sink.framesRendered());
    EXPECT_LE(ahead.load(), 0);
    EXPECT_EQ(renderer.badShape.load(), 0);
    // The null output reports no latency.
    EXPECT_EQ(sink.latencyMs(), 0);

    sink.stop();
    EXPECT_FALSE(sink.isRunning());
    const int64_t stopped = sink.framesRendered();
    nowMs += 100;
    sink.timeMoved();
    // The 100 ms that pass while the sink is stopped must not be rendered now or after the
    // restart.
    EXPECT_EQ(sink.framesRendered(), stopped) << "a stopped output renders nothing";

    // A restart goes on counting from where it stopped, from the time it was started.
    ASSERT_TRUE(sink.start(&renderer));
    nowMs += 40;
    sink.timeMoved();
    ASSERT_TRUE(WaitFor([&] { return sink.framesRendered() >= stopped + 40 * 48; }));
    sink.stop();
    // 40 ms is 1920 frames, exactly 8 periods. The exact total shows the restart counts from its
    // own start time and skips the 100 ms of stopped time.
    EXPECT_EQ(sink.framesRendered(), stopped + 40 * 48);
    // A sink refuses to start without a renderer.
    EXPECT_FALSE(sink.start(nullptr));
}

TEST(OutputSinksTest, OfflineWavReadsBackWithTheFramesRendered) {
    struct Case {
        OfflineSink::Format format;
        int channels;
        // tag is the WAV format tag, 3 for IEEE float and 1 for integer PCM; bits is the bits per
        // sample.
        quint16 tag, bits;
    };
    const Case cases[] = {
        {OfflineSink::Format::Float32, 2, 3, 32},
        {OfflineSink::Format::Int16, 2, 1, 16},
        {OfflineSink::Format::Int16, 6, 1, 16},
    };
    TestFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bits " << c.bits << " channels " << c.channels);
        const QString path = dir.file(QStringLiteral("out%1_%2.wav").arg(c.bits).arg(c.channels));
        PatternRenderer renderer;
        {
            OfflineSink sink(path, c.channels, c.format);
            // 512-frame blocks split 1000 frames across several render calls, so the renderer's
            // running frame must stay continuous across them.
            sink.setBlockFrames(512);
            ASSERT_TRUE(sink.start(&renderer)) << sink.lastError().toStdString();
            ASSERT_TRUE(sink.renderFrames(1000));
            // 257 ms at 48 frames a millisecond is 12336 frames, making 13336 frames in total.
            ASSERT_TRUE(sink.renderFor(257)); // 12336 frames
            EXPECT_EQ(sink.framesRendered(), 13336);
        } // the destructor completes the file
        const int64_t frames = 13336;

        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray wav = f.readAll();
        ASSERT_GE(wav.size(), 44);
        EXPECT_EQ(wav.left(4), "RIFF");
        EXPECT_EQ(wav.mid(8, 4), "WAVE");
        // The RIFF size field counts every byte after itself and the "RIFF" id, so it is the file
        // size minus 8.
        EXPECT_EQ(u32(wav, 4), quint32(wav.size() - 8));
        quint32 fmtSize = 0, dataSize = 0;
        const int fmt = findChunk(wav, "fmt ", &fmtSize);
        const int data = findChunk(wav, "data", &dataSize);
        ASSERT_GE(fmt, 0);
        ASSERT_GE(data, 0);
        // Offsets within the fmt body: 0 holds the tag, 2 the channels, 4 the sample rate, 12 the
        // block align (bytes per frame) and 14 the bits. For 6 channels of 16 bits the block align
        // is 6 * 2 = 12.
        EXPECT_EQ(u16(wav, fmt), c.tag);
        EXPECT_EQ(u16(wav, fmt + 2), c.channels);
        EXPECT_EQ(u32(wav, fmt + 4), 48000u);
        EXPECT_EQ(u16(wav, fmt + 12), c.channels * c.bits / 8);
        EXPECT_EQ(u16(wav, fmt + 14), c.bits);
        // For stereo float this is 13336 * 2 * 4 = 106688 bytes. It must be exact, since the data
        // chunk must also end the file.
        ASSERT_EQ(dataSize, quint32(frames * c.channels * c.bits / 8));
        ASSERT_EQ(data + int(dataSize), wav.size());

        int mismatches = 0;
        for (int64_t i = 0; i < frames; ++i) {
            for (int ch = 0; ch < c.channels; ++ch) {
                const int at = data + int((i * c.channels + ch) * (c.bits / 8));
                const float want = sampleAt(i, ch);
                // Float samples must match bit for bit. 16-bit samples must equal the value scaled
                // by 32767 and rounded to nearest.
                const bool ok = c.bits == 32
                                    ? qFromLittleEndian<float>(wav.constData() + at) == want
                                    : qFromLittleEndian<qint16>(wav.constData() + at) ==
                                          qint16(std::lrint(want * 32767.0f));
                mismatches += ok ? 0 : 1;
            }
        }
        EXPECT_EQ(mismatches, 0);

        // A real decoder reads the same file back (folded to stereo).
        QString error;
        auto source = openAudioFile(path, &error);
        ASSERT_TRUE(source) << error.toStdString();
        EXPECT_EQ(source->sampleRate(), 48000);
        EXPECT_EQ(source->channels(), c.channels);
        EXPECT_EQ(source->lengthFrames(), frames);
        // Only stereo files are compared sample by sample, because the decoder's output is folded
        // to stereo.
        if (c.channels == 2) {
            std::vector<float> back(size_t(frames) * 2);
            ASSERT_EQ(source->read(back.data(), frames), frames);
            double worst = 0;
            for (int64_t i = 0; i < frames; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    worst = std::max(worst, std::abs(double(back[i * 2 + ch]) - sampleAt(i, ch)));
            // Float data must come back almost exactly. 16-bit data may differ by about one
            // quantisation step, 1/32767, which lies below 1/16000.
            EXPECT_LT(worst, c.bits == 32 ? 1e-6 : 1.0 / 16000);
        }
    }
}

TEST(OutputSinksTest, OfflineOutputReportsWhatItCannotDo) {
    TestFolder dir;
    PatternRenderer renderer;

    OfflineSink notStarted(dir.file("a.wav"));
    // renderFrames before start fails and leaves a message in lastError.
    EXPECT_FALSE(notStarted.renderFrames(10));
    EXPECT_FALSE(notStarted.lastError().isEmpty());

    OfflineSink noFolder(dir.file("missing/folder/b.wav"));
    EXPECT_FALSE(noFolder.start(&renderer));
    // Opening fails in a folder that does not exist, and the message names the file.
    EXPECT_TRUE(noFolder.lastError().contains("b.wav")) << noFolder.lastError().toStdString();
    EXPECT_FALSE(noFolder.isRunning());

    // 16-bit output clips what lies beyond full scale instead of wrapping.
    struct Loud : AudioRenderer {
        // Alternates +1.7 and -1.7 across interleaved samples, so the left channel is too loud
        // upward and the right too loud downward.
        void render(float* out, int n, int channels) override {
            for (int i = 0; i < n * channels; ++i)
                out[i] = i % 2 ? -1.7f : 1.7f;
        }
    } loud;
    const QString path = dir.file("loud.wav");
    {
        OfflineSink sink(path, 2, OfflineSink::Format::Int16);
        ASSERT_TRUE(sink.start(&loud));
        ASSERT_TRUE(sink.renderFrames(4));
    }
    const QByteArray wav = dir.read("loud.wav");
    // A 44-byte header plus 4 frames * 2 channels * 2 bytes = 16 bytes of data.
    ASSERT_EQ(wav.size(), 44 + 16);
    EXPECT_EQ(qFromLittleEndian<qint16>(wav.constData() + 44), 32767);
    // The negative side clips to -32767, the negative of the positive limit, and not to -32768.
    EXPECT_EQ(qFromLittleEndian<qint16>(wav.constData() + 46), -32767);
}

TEST(OutputSinksTest, PortAudioRefusesADeviceThatIsNotThere) {
    PortAudioSink sink;
    // A device number this large is expected to lie beyond the device list; the open fails and the
    // error names PortAudio.
    EXPECT_FALSE(sink.open(100000, 2, 300));
    EXPECT_FALSE(sink.isOpen());
    EXPECT_TRUE(sink.lastError().startsWith("PortAudio")) << sink.lastError().toStdString();
    PatternRenderer renderer;
    // A sink that never opened cannot start.
    EXPECT_FALSE(sink.start(&renderer));
    EXPECT_FALSE(sink.isRunning());
}
