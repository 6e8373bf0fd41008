// The CUE sheet of a render: its text, the index times rounded to the nearest of 75 frames a
// second, values that would break a quoted field, and a rewrite that drops the tracks past
// the end of a shorter WAV file.
#include "TempDir.h"
#include "uCueSheet.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

TEST(CueSheet, IndexTimesRoundToTheNearestFrame) {
    struct Case {
        int64_t frame;
        const char* text;
    };
    const Case cases[] = {
        {0, "00:00:00"},
        {319, "00:00:00"},
        {320, "00:00:01"}, // 640 frames per CD frame
        {47999, "00:01:00"},
        {48000, "00:01:00"},
        {48000 * 59 + 47700, "01:00:00"},
        {48000 * 61, "01:01:00"},
        {48000LL * 6000, "100:00:00"},
        {-5, "00:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CueSheet::indexText(c.frame, 48000), QString::fromLatin1(c.text)) << c.frame;
    EXPECT_EQ(CueSheet::indexText(44100 * 2 + 588, 44100), QStringLiteral("00:02:01"));
}

TEST(CueSheet, WritesAStandardSheetAndShrinksInPlace) {
    TestFolder dir;
    CueSheet cue(dir.file("mix.cue"), "mix.wav", "Mixora mix of tonight", 48000);
    ASSERT_TRUE(cue.open()) << cue.error().toStdString();
    cue.addTrack(0, "Kalomi", "Rateno");
    cue.addTrack(48000 * 75 + 24000, "The \"Best\" Band", "Two\r\nLines");
    cue.addTrack(48000 * 150, "Ünïcode", "Ελληνικά");
    ASSERT_TRUE(cue.write());
    const QByteArray full = dir.read("mix.cue");
    EXPECT_EQ(full, QByteArray("TITLE \"Mixora mix of tonight\"\n"
                               "PERFORMER \"Mixora\"\n"
                               "FILE \"mix.wav\" WAVE\n"
                               "  TRACK 01 AUDIO\n"
                               "    TITLE \"Rateno\"\n"
                               "    PERFORMER \"Kalomi\"\n"
                               "    INDEX 01 00:00:00\n"
                               "  TRACK 02 AUDIO\n"
                               "    TITLE \"Two  Lines\"\n"
                               "    PERFORMER \"The 'Best' Band\"\n"
                               "    INDEX 01 01:15:38\n"
                               "  TRACK 03 AUDIO\n"
                               "    TITLE \"") +
                        QString::fromUtf8("Ελληνικά").toUtf8() + "\"\n    PERFORMER \"" +
                        QString::fromUtf8("Ünïcode").toUtf8() + "\"\n    INDEX 01 02:30:00\n");

    // The WAV file ended at 2:30: the third track is not in it, and nothing of it is left.
    ASSERT_TRUE(cue.write(48000 * 150));
    cue.close();
    const QByteArray shorter = dir.read("mix.cue");
    EXPECT_EQ(shorter, full.left(full.indexOf("  TRACK 03")));
}

TEST(CueSheet, AFileThatCannotBeMadeIsReported) {
    TestFolder dir;
    CueSheet cue(dir.file("missing/mix.cue"), "mix.wav", "x", 48000);
    EXPECT_FALSE(cue.open());
    EXPECT_TRUE(cue.error().startsWith("Can't create ")) << cue.error().toStdString();
}

} // namespace
