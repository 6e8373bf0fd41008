/*
 * Tests the colour conversions from ColorNames.h. colorToString and stringToColor must turn every
 * named colour, and every system colour, into its name and back. Colours without a name are
 * written as "$" plus eight hex digits. Names are read in any case, and numbers in hex with "$" or
 * "0x" or in decimal; anything else is rejected. colorToRgb turns a stored colour, kept as
 * blue-green-red, into the red-green-blue value used for drawing.
 */
#include "ColorNames.h"

#include <gtest/gtest.h>

// Values are stored blue-green-red, so clRed is 0x0000FF and clBlue is 0xFF0000; every name has to
// print exactly as listed and read back to its value.
TEST(ColorNames, EveryNameMapsToItsValueAndBack) {
    const struct {
        const char* name;
        TColor value;
    } named[] = {
        {"clBlack", 0x000000},     {"clMaroon", 0x000080},     {"clGreen", 0x008000},
        {"clOlive", 0x008080},     {"clNavy", 0x800000},       {"clPurple", 0x800080},
        {"clTeal", 0x808000},      {"clGray", 0x808080},       {"clSilver", 0xC0C0C0},
        {"clRed", 0x0000FF},       {"clLime", 0x00FF00},       {"clYellow", 0x00FFFF},
        {"clBlue", 0xFF0000},      {"clFuchsia", 0xFF00FF},    {"clAqua", 0xFFFF00},
        {"clWhite", 0xFFFFFF},     {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
        {"clCream", 0xF0FBFF},     {"clMedGray", 0xA4A0A0},    {"clNone", 0x1FFFFFFF},
        {"clDefault", 0x20000000},
    };
    for (const auto& c : named) {
        EXPECT_EQ(colorToString(c.value).toStdString(), c.name);
        // ok starts false, so the test passes only if stringToColor sets it.
        bool ok = false;
        EXPECT_EQ(stringToColor(QString::fromLatin1(c.name), &ok), c.value) << c.name;
        EXPECT_TRUE(ok) << c.name;
    }

    // The system colours are numbered by their place in this list.
    const char* system[] = {
        "clScrollBar",    "clBackground",  "clActiveCaption", "clInactiveCaption",
        "clMenu",         "clWindow",      "clWindowFrame",   "clMenuText",
        "clWindowText",   "clCaptionText", "clActiveBorder",  "clInactiveBorder",
        "clAppWorkSpace", "clHighlight",   "clHighlightText", "clBtnFace",
        "clBtnShadow",    "clGrayText",    "clBtnText",       "clInactiveCaptionText",
        "clBtnHighlight", "cl3DDkShadow",  "cl3DLight",       "clInfoText",
        "clInfoBk",
    };
    // A system colour is its position in the list with 0xFF in the top byte; for example,
    // clBtnFace at index 15 is 0xFF00000F.
    for (TColor index = 0; index < std::size(system); ++index) {
        const TColor value = 0xFF000000 | index;
        EXPECT_EQ(colorToString(value).toStdString(), system[index]);
        // Called without the ok pointer, which shows that the pointer may be left out.
        EXPECT_EQ(stringToColor(QString::fromLatin1(system[index])), value) << system[index];
    }
}

// The top byte is printed as well. 0xFF000019 is index 25, one past the last system name, so it
// also falls back to hex.
TEST(ColorNames, UnnamedColoursAsEightHexDigitsBlueGreenRed) {
    const struct {
        TColor value;
        const char* text;
    } cases[] = {
        {0x0094554A, "$0094554A"}, {0x00DE998B, "$00DE998B"}, {0x00400000, "$00400000"},
        {0x00000001, "$00000001"}, {0xFF000019, "$FF000019"}, {0x02ABCDEF, "$02ABCDEF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(colorToString(c.value).toStdString(), c.text);
        EXPECT_EQ(stringToColor(QString::fromLatin1(c.text)), c.value) << c.text;
    }
}

// A rejected text returns clBlack and sets ok to false. "-16777201" is 0xFF00000F read as a signed
// 32-bit number, and "$100000000" needs more than 32 bits.
TEST(ColorNames, ReadsNamesInAnyCaseHexAndDecimalAndRejectsTheRest) {
    const struct {
        const char* text;
        bool ok;
        TColor value;
    } cases[] = {
        {"CLNAVY", true, clNavy},
        {"clbtnface", true, clBtnFace},
        {"$00400000", true, 0x00400000},
        {"$ff00000f", true, clBtnFace},
        {"0x0000FF", true, clRed},
        {"255", true, clRed},
        {"-16777201", true, clBtnFace}, // a system colour stored as a signed number
        {"", false, clBlack},
        {"navy", false, clBlack},
        {"clNavyBlue", false, clBlack},
        {"$", false, clBlack},
        {"$GG0000", false, clBlack},
        {"$100000000", false, clBlack},
        {"12.5", false, clBlack},
    };
    for (const auto& c : cases) {
        // ok starts as the opposite of the expected answer, so the check proves that stringToColor
        // writes it on success and on failure.
        bool ok = !c.ok;
        EXPECT_EQ(stringToColor(QString::fromLatin1(c.text), &ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}

// colorToRgb reverses the byte order: 0x0094554A has red 0x4A, green 0x55 and blue 0x94, giving
// 0x4A5594. System colours map to fixed RGB values, and an index with no entry, such as 0x40,
// gives black.
TEST(ColorNames, RgbForDrawing) {
    const struct {
        TColor color;
        uint32_t rgb;
    } cases[] = {
        {clRed, 0xFF0000},       {clNavy, 0x000080},   {0x0094554A, 0x4A5594},
        {clBtnFace, 0xF0F0F0},   {clWindow, 0xFFFFFF}, {clWindowText, 0x000000},
        {clHighlight, 0x3399FF}, {clInfoBk, 0xFFFFE1}, {clScrollBar, 0xC8C8C8},
        {0xFF000040, 0x000000}, // a system index without a colour
    };
    for (const auto& c : cases)
        EXPECT_EQ(colorToRgb(c.color), c.rgb) << std::hex << c.color;
}
