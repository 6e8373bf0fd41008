/*
 * Checks the byte-to-text decoders: decodeUtf8OrWindows1252 is run over a table of byte strings
 * with the text each must give, and decodeWindows1252 is compared on all 256 byte values with Qt's
 * own windows-1252 converter. The second test skips itself where Qt has no such converter.
 */
#include "TextCodec.h"

#include <QStringDecoder>
#include <gtest/gtest.h>

TEST(TextCodec, Utf8WhenTheWholeTextIsValidElseWindows1252) {
    const struct {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"", ""},
        {"plain ascii", "plain ascii"},
        {"Beyonc\xC3\xA9", u"Beyonc\u00E9"_qs},
        {"\xEF\xBB\xBF"
         "Beyonc\xC3\xA9",
         u"Beyonc\u00E9"_qs}, // the mark is not text
        {"\xE2\x82\xAC 5", u"\u20AC 5"_qs},
        {"Beyonc\xE9", u"Beyonc\u00E9"_qs},
        {"\x80 \x85 \x92 \x9F \xFF", u"\u20AC \u2026 \u2019 \u0178 \u00FF"_qs},
        {"\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"_qs},
        // One bad sequence makes the whole text Windows-1252, including bytes that would
        // have been a valid UTF-8 pair.
        {"\xC3\xA9 \xE9", u"\u00C3\u00A9 \u00E9"_qs},
        {"caf\xC3", u"caf\u00C3"_qs},               // cut off at the end
        {"\xC0\xAF", u"\u00C0\u00AF"_qs},           // overlong "/"
        {"\xED\xA0\x80", u"\u00ED\u00A0\u20AC"_qs}, // a surrogate
        {"\xEF\xBB\xBF"
         "caf\xE9",
         u"caf\u00E9"_qs},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeUtf8OrWindows1252(c.bytes), c.text) << c.bytes.toHex().constData();
}

TEST(TextCodec, Windows1252AgreesWithTheSystemConverterOnEveryByte) {
    QStringDecoder reference("windows-1252");
    if (!reference.isValid())
        GTEST_SKIP() << "Qt was built without a Windows-1252 converter";
    // All 256 byte values go into one buffer, so each byte should map to exactly one UTF-16 unit
    // and index b of each result belongs to byte b.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString ours = decodeWindows1252(all);
    const QString theirs = reference(all);
    // These are ASSERTs rather than EXPECTs so that a short result stops the test before the loop
    // indexes past its end.
    ASSERT_EQ(ours.size(), 256);
    ASSERT_EQ(theirs.size(), 256);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(ours[b].unicode(), theirs[b].unicode()) << "byte " << b;
}
