/*
 * SafeFormat walks the format once, copying plain characters and turning each placeholder into
 * text. readField reads the index, width and precision, starValue takes "*" values from the
 * arguments, convert renders the argument by type, and the result is padded to the width. When a
 * placeholder cannot be completed, copyLiteral copies it as written and scanning resumes after it.
 * The running index next is shared by placeholders without an index, by "*" fields and by explicit
 * indexes.
 */
#include "SafeFormat.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

namespace {
// Cap for width, precision and "*" values; it also bounds readField's digit sum.
constexpr int kMaxWidth = 256;

// A number field of a placeholder: digits (capped, so "%99999999999d" cannot overflow) or "*".
struct Field {
    bool present = false;
    bool star = false;
    int value = 0;
};

Field readField(const QString& f, qsizetype& i) {
    Field field;
    if (i < f.size() && f[i] == QLatin1Char('*')) {
        field.present = field.star = true;
        ++i;
        return field;
    }
    while (i < f.size() && f[i] >= QLatin1Char('0') && f[i] <= QLatin1Char('9')) {
        field.present = true;
        // Once value passes 256000, further digits are skipped, so it never exceeds 2560009; the
        // caller still caps it at kMaxWidth.
        if (field.value <= kMaxWidth * 1000)
            field.value = field.value * 10 + (f[i].unicode() - '0');
        ++i;
    }
    return field;
}

QString digitsOf(quint64 magnitude, int minDigits) {
    QString digits = QString::number(magnitude);
    if (digits.size() < minDigits)
        digits.prepend(QString(minDigits - digits.size(), QLatin1Char('0')));
    return digits;
}

QString wholeNumber(qint64 v, int precision) {
    // Subtracting in unsigned arithmetic gives the magnitude of INT64_MIN without signed overflow.
    const quint64 magnitude = v < 0 ? quint64(0) - quint64(v) : quint64(v);
    const QString digits = digitsOf(magnitude, precision);
    return v < 0 ? QLatin1Char('-') + digits : digits;
}

QString hexNumber(qint64 v, int precision) {
    // The cast to quint64 gives a negative value's 64-bit two's complement: -1 becomes sixteen F
    // digits.
    QString digits = QString::number(quint64(v), 16).toUpper();
    if (digits.size() < precision)
        digits.prepend(QString(precision - digits.size(), QLatin1Char('0')));
    return digits;
}

QString groupedNumber(double v, int precision) {
    QString text = QString::number(v, 'f', precision);
    qsizetype end = text.indexOf(QLatin1Char('.'));
    if (end < 0)
        end = text.size();
    const qsizetype start = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    // Commas go every three digits back from the decimal point, stopping before the first digit or
    // the minus sign: -1234567.5 with precision 1 gives -1,234,567.5.
    for (qsizetype pos = end - 3; pos > start; pos -= 3)
        text.insert(pos, QLatin1Char(','));
    return text;
}

QString shortestFloat(double v) {
    // FloatingPointShortest gives the fewest digits that read back as the same double.
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// A floating-point number as a whole number, when it is one within range.
std::optional<qint64> rounded(double v) {
    if (!std::isfinite(v))
        return std::nullopt;
    const double r = std::round(v);
    // The bound stays below the qint64 limit of about 9.22e18, so the conversion cannot overflow.
    if (r < -9.2e18 || r > 9.2e18)
        return std::nullopt;
    return qint64(r);
}

QString convert(QChar type, const TFormatArg& arg, const Field& precision) {
    const bool hasPrecision = precision.present;
    const int prec = precision.value;
    switch (type.toLower().unicode()) {
    case 's':
        if (arg.isText())
            return hasPrecision ? arg.text().left(prec) : arg.text();
        if (arg.isInteger())
            return QString::number(arg.integer());
        return shortestFloat(arg.floating());
    case 'd':
    case 'u':
    case 'x': {
        if (arg.isText())
            return arg.text();
        std::optional<qint64> v;
        if (arg.isInteger())
            v = arg.integer();
        else
            v = rounded(arg.floating());
        // Only a floating-point argument that is not finite or too large gets here; it is shown as
        // %g would show it.
        if (!v)
            return shortestFloat(arg.floating());
        const int minDigits = hasPrecision ? prec : 0;
        return type.toLower() == QLatin1Char('x') ? hexNumber(*v, minDigits)
                                                  : wholeNumber(*v, minDigits);
    }
    case 'f':
    case 'e':
    case 'g':
    case 'n': {
        if (arg.isText())
            return arg.text();
        const double v = arg.isInteger() ? double(arg.integer()) : arg.floating();
        switch (type.toLower().unicode()) {
        case 'f':
            // Without a precision f and n use 2 digits and e uses 6; g with precision 0 is raised
            // to 1 digit.
            return QString::number(v, 'f', hasPrecision ? prec : 2);
        case 'e':
            return QString::number(v, 'E', hasPrecision ? prec : 6);
        case 'g':
            return hasPrecision ? QString::number(v, 'g', qMax(prec, 1)) : shortestFloat(v);
        default:
            return groupedNumber(v, hasPrecision ? prec : 2);
        }
    }
    default:
        return {};
    }
}

bool isType(QChar c) {
    switch (c.toLower().unicode()) {
    case 's':
    case 'd':
    case 'u':
    case 'x':
    case 'f':
    case 'e':
    case 'g':
    case 'n':
        return true;
    default:
        return false;
    }
}
} // namespace

QString SafeFormat(const QString& format, const std::vector<TFormatArg>& args) {
    QString out;
    out.reserve(format.size() + 16);
    const qsizetype count = qsizetype(args.size());
    qsizetype next = 0; // the argument the next placeholder without an index takes
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        if (c != QLatin1Char('%')) {
            out += c;
            ++i;
            continue;
        }
        const qsizetype start = i++;
        if (i < format.size() && format[i] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        // Copies the placeholder as written, up to and including the character at `upto`.
        // A "%" there is not part of it: it starts the next placeholder.
        auto copyLiteral = [&](qsizetype upto) {
            qsizetype end = qMin(upto + 1, format.size());
            // The check upto > start keeps the opening "%" in the copy; only a later "%" is left
            // for the next placeholder.
            if (upto < format.size() && upto > start && format[upto] == QLatin1Char('%'))
                end = upto;
            out += QStringView(format).mid(start, end - start);
            i = end;
        };
        // Takes the next argument for a "*" field; nothing when missing or not a whole number.
        auto starValue = [&]() -> std::optional<int> {
            if (next >= count || !args[size_t(next)].isInteger())
                return std::nullopt;
            const qint64 v = args[size_t(next++)].integer();
            // Clamping to plus or minus 256 keeps a huge argument from asking for a huge pad or a
            // far index.
            return int(std::clamp<qint64>(v, -kMaxWidth, kMaxWidth));
        };

        Field first = readField(format, i);
        // A field followed by ":" is the index, not the width: "%1:d" sets next to 1 and the width
        // is read afresh.
        if (first.present && i < format.size() && format[i] == QLatin1Char(':')) {
            ++i;
            if (first.star) {
                const std::optional<int> v = starValue();
                // A missing or negative "*" index leaves the text up to and including the ":" as
                // written.
                if (!v || *v < 0) {
                    copyLiteral(i - 1);
                    continue;
                }
                next = *v;
            } else {
                next = first.value;
            }
            first = Field{};
        }
        bool left = false;
        // The "-" flag is only read where a width could start, so "%5-d" is malformed and copied
        // rather than left-aligned.
        if (!first.present && i < format.size() && format[i] == QLatin1Char('-')) {
            left = true;
            ++i;
        }
        Field width = first.present ? first : readField(format, i);
        Field precision;
        if (i < format.size() && format[i] == QLatin1Char('.')) {
            ++i;
            precision = readField(format, i);
            precision.present = true; // "." alone means precision 0
        }
        // Stops at the first character that cannot continue the placeholder: "%q" copies "%q", and
        // "%5%d" copies "%5" and starts the next placeholder at the second "%".
        if (i >= format.size() || !isType(format[i])) {
            copyLiteral(i);
            continue;
        }
        const QChar type = format[i];
        // The "*" values are taken in the order width, precision, then the argument itself, so
        // "%*.*f" reads three arguments.
        if (width.star) {
            const std::optional<int> v = starValue();
            if (!v) {
                copyLiteral(i);
                continue;
            }
            // A negative width from an argument pads on the right.
            left = left || *v < 0;
            width.value = std::abs(*v);
        }
        if (precision.star) {
            const std::optional<int> v = starValue();
            if (!v) {
                copyLiteral(i);
                continue;
            }
            precision.value = qMax(*v, 0);
        }
        width.value = qMin(width.value, kMaxWidth);
        precision.value = qMin(precision.value, kMaxWidth);
        // next may lie beyond the arguments after an index or when they run out; the placeholder
        // is then copied unchanged, so "%s" with no arguments stays "%s".
        if (next < 0 || next >= count) {
            copyLiteral(i);
            continue;
        }
        const QString text = convert(type, args[size_t(next++)], precision);
        ++i;
        // Padding counts characters of the converted text: "%5d" with 42 gives three spaces, then
        // "42".
        const qsizetype pad = width.value - text.size();
        if (pad > 0 && !left)
            out += QString(pad, QLatin1Char(' '));
        out += text;
        if (pad > 0 && left)
            out += QString(pad, QLatin1Char(' '));
    }
    return out;
}
