// Whole numbers as settings files and colour values write them: decimal with an optional
// sign, or hexadecimal after "$" or "0x".
#pragma once

#include <QStringView>
#include <cstdint>
#include <optional>

// The 32-bit value of the whole text, or nothing when the text is not such a number.
// A decimal number must lie in the signed 32-bit range; hexadecimal gives the bit pattern
// of up to eight digits, so "$FFFFFFFF" is -1 and "$FF00000F" is the system colour it names.
std::optional<int32_t> parseIntegerText(QStringView text);
