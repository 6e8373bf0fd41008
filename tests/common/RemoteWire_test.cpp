#include "RemoteWire.h"

#include <gtest/gtest.h>

namespace {
std::string Joined(const QStringList& fields) {
    return (QStringLiteral("[") + fields.join(QStringLiteral("][")) + QStringLiteral("]"))
        .toStdString();
}

std::string Frames(const QList<QByteArray>& frames) {
    std::string out;
    for (const QByteArray& f : frames)
        out += "<" + f.toStdString() + ">";
    return out;
}
} // namespace

TEST(RemoteWire, FieldsCloseAtEachBarAndATrailingBarAddsNone) {
    const struct {
        const char* text;
        int count;
        const char* fields;
    } cases[] = {
        {"NEXT", 0, "[]"}, // no bar: no fields at all
        {"PLAY|", 1, "[PLAY]"},
        {"GETDBRANGE|0|100|", 3, "[GETDBRANGE][0][100]"},
        {"GETDBRANGE|0|100", 3, "[GETDBRANGE][0][100]"},
        {"NOW|||||", 5, "[NOW][][][][]"}, // empty fields between bars are kept
        {"NEXT|Searching....| | | |", 5, "[NEXT][Searching....][ ][ ][ ]"},
        {"NOW|A|T|1999|Pop|03:25:47", 6, "[NOW][A][T][1999][Pop][03:25:47]"},
        {"|", 1, "[]"},
        {"", 0, "[]"},
    };
    for (const auto& c : cases) {
        const QStringList fields = RemoteWire::SplitFields(QString::fromUtf8(c.text));
        EXPECT_EQ(fields.size(), c.count) << c.text;
        if (c.count > 0) {
            EXPECT_EQ(Joined(fields), c.fields) << c.text;
        }
    }
}

TEST(RemoteWire, FramesCarryUtf8AndFieldsLoseTheFrameBytes) {
    EXPECT_EQ(RemoteWire::Frame(QStringLiteral("NOW|Café")), QByteArray("\x02NOW|Caf\xC3\xA9\x03"));
    EXPECT_EQ(RemoteWire::CleanField(QStringLiteral("a\x02"
                                                    "b\x03"
                                                    "c")),
              QStringLiteral("abc"));
    EXPECT_EQ(RemoteWire::CleanField(QStringLiteral("a|b")), QStringLiteral("a|b"));
    // Older peers write their code page.
    EXPECT_EQ(RemoteWire::DecodeText(QByteArray("Caf\xE9")), QStringLiteral("Café"));
    EXPECT_EQ(RemoteWire::DecodeText(QByteArray("Caf\xC3\xA9")), QStringLiteral("Café"));
}

TEST(RemoteFrameReader, HandsOutEveryFrameWholeAndInOrder) {
    const struct {
        std::vector<const char*> reads;
        const char* frames;
    } cases[] = {
        {{"\x02NEXT\x03"}, "<NEXT>"},
        {{"\x02NE", "XT", "\x03"}, "<NEXT>"},                   // split over reads
        {{"\x02MUTE|\x03\x02UNMUTE|\x03"}, "<MUTE|><UNMUTE|>"}, // two in one read
        {{"\x02"
          "A\x03\x02"
          "B",
          "\x03"},
         "<A><B>"},                               // one and a half
        {{"junk\x02SKIP\x03"}, "<SKIP>"},         // junk before a frame
        {{"junk", "\x02SKIP\x03tail"}, "<SKIP>"}, // junk in reads of its own
        {{"\x02PAU\x02PLAY\x03"}, "<PLAY>"},      // a frame that starts again
        {{"\x03\x03\x02\x03"}, "<>"},             // ETX outside frames
        {{"\x02LOAD|{x}"}, ""},                   // not ended yet
    };
    for (const auto& c : cases) {
        RemoteFrameReader reader;
        QList<QByteArray> frames;
        for (const char* read : c.reads)
            frames += reader.Append(QByteArray(read));
        EXPECT_EQ(Frames(frames), c.frames) << c.reads.front();
    }
}

TEST(RemoteFrameReader, AFrameThatNeverEndsIsDroppedAtItsLimit) {
    RemoteFrameReader reader;
    EXPECT_TRUE(reader.Append(QByteArray("\x02") + QByteArray(40000, 'x')).isEmpty());
    EXPECT_EQ(reader.Pending(), 40001);
    // More of the same: the frame passes the limit and goes; what follows it is stray.
    EXPECT_TRUE(reader.Append(QByteArray(40000, 'x')).isEmpty());
    EXPECT_EQ(reader.Oversized(), 1);
    EXPECT_EQ(reader.Pending(), 0);
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(reader.Append(QByteArray(10000, 'y') + "\x03").isEmpty());
    EXPECT_EQ(reader.Pending(), 0);
    // The next frame is read as usual.
    EXPECT_EQ(Frames(reader.Append("\x02NIETS\x03")), "<NIETS>");
    // A frame of exactly the limit is still taken.
    const QByteArray full(RemoteWire::MaxFrameBytes, 'z');
    EXPECT_EQ(reader.Append('\x02' + full + '\x03').value(0), full);
}
