// Fills a format text that comes from outside the program (the message catalogue, a language
// file) with arguments. The text may have lost, gained or garbled placeholders in translation:
// whatever it holds, the result is a defined text and no argument is read that was not given.
#pragma once

#include <QString>
#include <concepts>
#include <variant>
#include <vector>

// One argument: a whole number, a floating-point number or a text.
class TFormatArg {
public:
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) TFormatArg(T value)
        : m_value(static_cast<qint64>(value)) {}
    template <std::floating_point T> TFormatArg(T value) : m_value(static_cast<double>(value)) {}
    TFormatArg(const QString& text) : m_value(text) {}
    TFormatArg(const char* utf8) : m_value(QString::fromUtf8(utf8)) {}

    bool isInteger() const { return std::holds_alternative<qint64>(m_value); }
    bool isFloat() const { return std::holds_alternative<double>(m_value); }
    bool isText() const { return std::holds_alternative<QString>(m_value); }
    qint64 integer() const { return std::get<qint64>(m_value); }
    double floating() const { return std::get<double>(m_value); }
    const QString& text() const { return std::get<QString>(m_value); }

private:
    std::variant<qint64, double, QString> m_value;
};

// The format syntax is the common one, placeholder by placeholder:
//   "%" [index ":"] ["-"] [width] ["." precision] type
// with "%%" for a percent sign. Index, width and precision are digits or "*" (taken from the
// next argument, which must be a whole number). An index picks the argument (from 0) and the
// following placeholders go on from there. Types:
//   s  text; a precision cuts it to that many characters
//   d  whole number; a precision gives at least that many digits ("%.2d" -> "07")
//   u  as d (a negative number keeps its sign)
//   x  whole number in upper-case hexadecimal (two's complement for a negative one)
//   f  fixed-point, precision 2 by default; e  scientific; g  shortest; n  fixed-point with
//      thousands separated by ","; the decimal separator is always "."
// Width pads on the left with spaces, "-" pads on the right. Width and precision are capped
// at 256 so a garbled text cannot ask for a huge result.
//
// Defined results for what would be an error elsewhere:
//   - a placeholder whose argument is missing is copied unchanged ("%s", "%1:d");
//   - arguments that no placeholder uses are ignored;
//   - an unknown type or a malformed placeholder is copied unchanged up to and including
//     the character where it went wrong ("%q" stays "%q", a "%" at the end stays "%"); when
//     that character is a "%", it starts the next placeholder instead;
//   - a text argument for a number type is inserted as the text (width still applies);
//     a whole number for f/e/g/n is converted; a floating-point number for d/u/x is rounded
//     to the nearest whole number; %s shows a number as d resp. g would (without precision).
QString SafeFormat(const QString& format, const std::vector<TFormatArg>& args);
