/*
 * Converts colours between their TColor value, the text that settings files store and the 0xRRGGBB
 * used for drawing. Both name lookups search kNames. colorToRgb reads system colours from
 * kSystemRgb, using the low byte of the value as the index. Values without a name are written as
 * hex and read back through parseIntegerText.
 */
#include "ColorNames.h"

#include "IntegerText.h"

#include <iterator>

namespace {

// One entry of the name table: the value and the exact spelling that colorToString writes.
struct NamedColor {
    TColor value;
    const char* name;
};

// Both lookups search this table front to back. A value not listed here is written as hex, and a
// name not listed here can only be read as a number.
constexpr NamedColor kNames[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
    {clScrollBar, "clScrollBar"},
    {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"},
    {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"},
    {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"},
};

// The system colours of a light desktop theme, by index, as 0xRRGGBB.
constexpr uint32_t kSystemRgb[] = {
    0xC8C8C8, // clScrollBar
    0x000000, // clBackground
    0x99B4D1, // clActiveCaption
    0xBFCDDB, // clInactiveCaption
    0xF0F0F0, // clMenu
    0xFFFFFF, // clWindow
    0x646464, // clWindowFrame
    0x000000, // clMenuText
    0x000000, // clWindowText
    0x000000, // clCaptionText
    0xB4B4B4, // clActiveBorder
    0xF4F7FC, // clInactiveBorder
    0xABABAB, // clAppWorkSpace
    0x3399FF, // clHighlight
    0xFFFFFF, // clHighlightText
    0xF0F0F0, // clBtnFace
    0xA0A0A0, // clBtnShadow
    0x6D6D6D, // clGrayText
    0x000000, // clBtnText
    0x434E54, // clInactiveCaptionText
    0xFFFFFF, // clBtnHighlight
    0x696969, // cl3DDkShadow
    0xE3E3E3, // cl3DLight
    0x000000, // clInfoText
    0xFFFFE1, // clInfoBk
};

} // namespace

// Names are tried first, so clRed (0x0000FF) gives "clRed". 0x123456 has no name: arg pads it to
// eight hex digits and toUpper raises them, so 0xABCDEF gives "$00ABCDEF".
QString colorToString(TColor color) {
    for (const auto& named : kNames)
        if (named.value == color)
            return QString::fromLatin1(named.name);
    return QStringLiteral("$%1").arg(color, 8, 16, QLatin1Char('0')).toUpper();
}

// A name is matched in any case before the text is tried as a number, so "CLRED" and "clred" both
// give 0x0000FF.
TColor stringToColor(const QString& text, bool* ok) {
    for (const auto& named : kNames) {
        if (text.compare(QLatin1StringView(named.name), Qt::CaseInsensitive) == 0) {
            // ok may be null; the colour is returned either way.
            if (ok)
                *ok = true;
            return named.value;
        }
    }
    // Reached only when no name matches. On a failure the result is clBlack with *ok false, so a
    // caller must pass ok to tell bad text from "clBlack".
    const auto number = parseIntegerText(text);
    if (ok)
        *ok = number.has_value();
    return number ? static_cast<TColor>(*number) : clBlack;
}

uint32_t colorToRgb(TColor color) {
    // A system colour has 0xFF in its top byte, and only its low byte is used as the index.
    // Example: clHighlight 0xFF00000D gives index 13 and 0x3399FF. An index from 25 up gives
    // black.
    if ((color & 0xFF000000) == clSystemColor) {
        const uint32_t index = color & 0xFF;
        return index < std::size(kSystemRgb) ? kSystemRgb[index] : 0x000000;
    }
    // Swaps red and blue and drops the top byte. clRed 0x0000FF becomes 0xFF0000, clDefault
    // 0x20000000 becomes 0x000000, and clNone 0x1FFFFFFF becomes 0xFFFFFF.
    return ((color & 0x0000FF) << 16) | (color & 0x00FF00) | ((color & 0xFF0000) >> 16);
}
