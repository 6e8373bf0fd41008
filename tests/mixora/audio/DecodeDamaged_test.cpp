// Songs damaged in the ways that once ended a session or stalled a deck: each
// is refused at open or plays to its end, seeks and all, with a length the
// file can hold and every sample fit for mixing. The files are kept in
// data/damaged (see data/README.md); the float WAV files are made here.
#include "AudioFixtures.h"
#include "AudioSource.h"
#include "SampleGuard.h"
#include "TempDir.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// A 32-bit float WAV (format 3, plain 16-byte format chunk) around `data`.
QByteArray floatWav(const QByteArray& data, uint32_t dataSize) {
    QByteArray b;
    auto u32 = [&](uint32_t v) {
        char le[4];
        qToLittleEndian(v, le);
        b.append(le, 4);
    };
    auto u16 = [&](uint16_t v) {
        char le[2];
        qToLittleEndian(v, le);
        b.append(le, 2);
    };
    b.append("RIFF");
    u32(uint32_t(36 + data.size()));
    b.append("WAVEfmt ");
    u32(16);
    u16(3);         // IEEE float
    u16(2);         // channels
    u32(44100);     // rate
    u32(44100 * 8); // bytes per second
    u16(8);         // block
    u16(32);        // bits
    b.append("data");
    u32(dataSize);
    b.append(data);
    return b;
}

struct Played {
    int64_t frames = 0; // read from the start to the end
    int64_t unfit = 0;  // samples not finite or beyond the mixing range
};

Played playAndSeek(AudioSource& s, const std::vector<int64_t>& seeks) {
    Played p;
    std::vector<float> buf(4096 * 2);
    auto check = [&](int64_t n) {
        for (int64_t i = 0; i < n * 2; ++i)
            if (!(std::fabs(buf[size_t(i)]) <= kMaxSampleValue))
                ++p.unfit;
    };
    for (int64_t n; (n = s.read(buf.data(), 4096)) > 0;) {
        check(n);
        p.frames += n;
    }
    for (int64_t frame : seeks) {
        s.seek(frame);
        check(s.read(buf.data(), 4096));
    }
    return p;
}

QByteArray committed(const char* name) {
    QFile f(QStringLiteral(MIXORA_AUDIO_TEST_DATA "/damaged/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Case {
    const char* name;
    QByteArray (*bytes)();
    double maxSeconds; // the longest length the file can hold; 0: refused
    std::vector<int64_t> seeks;
    const char* reason = ""; // part of the error text when refused
};

QByteArray apeWithSeekTableByte() {
    QFile f(QStringLiteral(MIXORA_AUDIO_TEST_DATA "/onset-tone.ape"));
    QByteArray b = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    if (b.size() > 83)
        b[qsizetype(83)] = char(0x08);
    return b;
}

const Case kCases[] = {
    // Time stamps that put each AAC packet 15 s after the last: the length
    // comes from the decoded packets, not from them.
    {"m4a_huge_alloc.m4a",
     [] { return committed("m4a_huge_alloc.m4a"); },
     21.0,
     {441000, 0, 880000}},
    // A damaged seek table, which libmpcdec never gets to see.
    {"mpc_read_hang.mpc",
     [] { return committed("mpc_read_hang.mpc"); },
     21.0,
     {400000, 693607, 10}},
    {"mpc_seek_hang2.mpc",
     [] { return committed("mpc_seek_hang2.mpc"); },
     21.0,
     {693607, 100000, 800000}},
    // A header whose three frames would take 19 minutes: refused.
    {"ape_huge_length.ape", [] { return committed("ape_huge_length.ape"); }, 0.0, {}, "damaged"},
    // Found by the fuzz driver: one seek table byte that makes the demuxer
    // ask for a 128 MB packet. FFmpeg may not allocate that much at once.
    {"ape_seek_table.ape", apeWithSeekTableByte, 0.0, {}},
    {"random_float.wav",
     [] {
         const QByteArray data = AudioFixtures::seededBytes(5 * 44100 * 8, 2024);
         return floatWav(data, uint32_t(data.size()));
     },
     5.01,
     {44100, 0}},
    {"data_size_past_end.wav",
     [] { return floatWav(AudioFixtures::seededBytes(3 * 44100 * 8, 2024), 0xFFFFFFF0u); },
     3.01,
     {100000, 0}},
};

class DamagedFile : public ::testing::TestWithParam<Case> {};

TEST_P(DamagedFile, IsRefusedOrPlaysWithinItsBytes) {
    const Case& c = GetParam();
    TestFolder folder;
    const QByteArray bytes = c.bytes();
    ASSERT_FALSE(bytes.isEmpty());
    QString error;
    std::unique_ptr<AudioSource> s = openAudioFile(folder.write(c.name, bytes), &error);
    if (c.maxSeconds == 0.0) {
        EXPECT_FALSE(s);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
        return;
    }
    ASSERT_TRUE(s) << error.toStdString();
    EXPECT_GT(s->lengthFrames(), 0);
    EXPECT_LE(s->lengthFrames(), int64_t(c.maxSeconds * s->sampleRate()));
    const Played p = playAndSeek(*s, c.seeks);
    EXPECT_EQ(p.frames, s->lengthFrames());
    EXPECT_EQ(p.unfit, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedFile, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(uchar(ch)))
            ch = '_';
    return n;
});

TEST(SampleGuard, NanAndInfinitiesBecomeSilenceAndExtremesAreClipped) {
    const float inf = std::numeric_limits<float>::infinity();
    float s[] = {0.5f, -1.2f, std::nanf(""), inf, -inf, 3.3e38f, -9.0f, kMaxSampleValue, -0.0f};
    EXPECT_EQ(guardSamples(s, std::size(s)), 5);
    const float expected[] = {
        0.5f, -1.2f, 0.0f, 0.0f, 0.0f, kMaxSampleValue, -kMaxSampleValue, kMaxSampleValue, -0.0f};
    for (size_t i = 0; i < std::size(s); ++i)
        EXPECT_EQ(s[i], expected[i]) << i;
}

} // namespace
