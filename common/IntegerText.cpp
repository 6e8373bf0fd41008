/*
 * Reads an optional sign, then an optional "$" or "0x" prefix, then at least one digit, adding up
 * the magnitude in 64 bits and giving up as soon as it passes the limit for its form. Decimal is
 * negated directly; hexadecimal is first taken as a 32-bit pattern.
 */
#include "IntegerText.h"

std::optional<int32_t> parseIntegerText(QStringView text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < text.size() && text[i] == u'$') {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == u'0' &&
               (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    if (i == text.size())
        return std::nullopt;

    // Decimal allows 2147483648 only with a minus sign, so "-2147483648" reads and "2147483648"
    // does not; hexadecimal allows any eight-digit pattern.
    const uint64_t limit = hex ? 0xFFFFFFFFu : (negative ? 0x80000000u : 0x7FFFFFFFu);
    uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return std::nullopt;
        magnitude = magnitude * (hex ? 16 : 10) + digit;
        if (magnitude > limit)
            return std::nullopt;
    }

    if (!hex)
        return static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude)
                                             : static_cast<int64_t>(magnitude));
    // Hexadecimal is a bit pattern; a sign in front negates the value that pattern stands for.
    const auto pattern = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
    if (!negative)
        return pattern;
    // "-$80000000" would negate INT32_MIN, which has no positive counterpart, so it is refused;
    // "-$1" gives -1 and "-$FFFFFFFF" gives 1.
    if (pattern == INT32_MIN)
        return std::nullopt;
    return -pattern;
}
