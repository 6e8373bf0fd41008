#include "SqlFunctions.h"

#include "SqlDialect.h"

#include <QList>
#include <QStringEncoder>
#include <cstring>
#ifdef MIXORA_SQLITE_EXTENSION
// Built into the loadable extension: every SQLite call goes through the host's table.
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT3
#else
#include <sqlite3.h>
#endif

namespace {

// Characters here are Unicode code points, as SQLite's own length() and substr()
// count them, so a letter outside the basic plane is one character.
QList<uint> codePoints(const QString& s) {
    return s.toUcs4();
}

QString fromCodePoints(const QList<uint>& cps, qsizetype from, qsizetype count) {
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData() + from), count);
}

QString argText(sqlite3_value* v) {
    const auto* z = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return QString::fromUtf8(z, sqlite3_value_bytes(v));
}

void resultText(sqlite3_context* ctx, const QString& s) {
    const QByteArray utf8 = s.toUtf8();
    sqlite3_result_text(ctx, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

template <bool Upper> void foldCase(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const auto* z = sqlite3_value_text(argv[0]);
    if (!z) {
        sqlite3_result_null(ctx);
        return;
    }
    const int n = sqlite3_value_bytes(argv[0]);
    // Plain ASCII, by far the most common, folds while it is copied; any other text
    // is folded exactly as QString does it, so a value lower-cased by the program
    // compares equal to the column lower-cased here. A short text is folded on the stack
    // and copied by SQLite into the result register, which keeps its buffer from row to
    // row: a pass over the library then allocates nothing per row.
    constexpr int ShortText = 256;
    unsigned char small[ShortText];
    const bool isShort = n < ShortText;
    auto* out = isShort ? small : static_cast<unsigned char*>(sqlite3_malloc(n + 1));
    if (!out) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    unsigned char high = 0;
    for (int j = 0; j < n; ++j) {
        const unsigned char c = z[j];
        high |= c;
        if (Upper)
            out[j] = (c >= 'a' && c <= 'z') ? c - 32 : c;
        else
            out[j] = (c >= 'A' && c <= 'Z') ? c + 32 : c;
    }
    if (!(high & 0x80)) {
        out[n] = 0;
        sqlite3_result_text(ctx, reinterpret_cast<char*>(out), n,
                            isShort ? SQLITE_TRANSIENT : sqlite3_free);
        return;
    }
    if (!isShort)
        sqlite3_free(out);
    QString s = QString::fromUtf8(reinterpret_cast<const char*>(z), n);
    s = Upper ? std::move(s).toUpper() : std::move(s).toLower();
    // Encoded straight into the buffer SQLite takes over.
    QStringEncoder encoder(QStringEncoder::Utf8);
    auto* folded = static_cast<char*>(
        sqlite3_malloc64(static_cast<sqlite3_uint64>(encoder.requiredSpace(s.size())) + 1));
    if (!folded) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    char* end = encoder.appendToBuffer(folded, s);
    *end = 0;
    sqlite3_result_text(ctx, folded, static_cast<int>(end - folded), sqlite3_free);
}

void soundexFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    resultText(ctx, SoundexOf(argText(argv[0])));
}

void insertFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
    for (int i = 0; i < 4; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    resultText(ctx, InsertText(argText(argv[0]), sqlite3_value_int64(argv[1]),
                               sqlite3_value_int64(argv[2]), argText(argv[3])));
}

void leftFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    resultText(ctx, LeftText(argText(argv[0]), sqlite3_value_int64(argv[1])));
}

bool asciiSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// 1 when the text has nothing at either end that trimming would remove (as QString sees
// white space); NULL for NULL. Only a text that starts or ends outside ASCII is decoded.
void trimmedFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const auto* z = sqlite3_value_text(argv[0]);
    if (!z) {
        sqlite3_result_null(ctx);
        return;
    }
    const int n = sqlite3_value_bytes(argv[0]);
    if (n == 0) {
        sqlite3_result_int(ctx, 1);
        return;
    }
    const unsigned char first = z[0], last = z[n - 1];
    if (first < 0x80 && last < 0x80) {
        sqlite3_result_int(ctx, !asciiSpace(first) && !asciiSpace(last));
        return;
    }
    const QString text = argText(argv[0]);
    sqlite3_result_int(ctx, text.trimmed().size() == text.size());
}

// 1 when the text is printable ASCII without lower-case letters or blanks at either end:
// then it is its own comparison key up to case, and case-blind equality is plain equality.
void plainKeyFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const auto* z = sqlite3_value_text(argv[0]);
    if (!z) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const int n = sqlite3_value_bytes(argv[0]);
    bool plain = n == 0 || (z[0] != ' ' && z[n - 1] != ' ');
    for (int i = 0; plain && i < n; ++i)
        plain = z[i] >= 0x20 && z[i] < 0x7F && !(z[i] >= 'a' && z[i] <= 'z');
    sqlite3_result_int(ctx, plain);
}

// Case-insensitive order first, exact bytes to break ties: a total order in which
// "E:\a.mp3" and "e:\A.MP3" stand together, yet only equal bytes compare equal.
int compareText(void*, int na, const void* va, int nb, const void* vb) {
    const auto* a = static_cast<const unsigned char*>(va);
    const auto* b = static_cast<const unsigned char*>(vb);
    const int n = qMin(na, nb);
    int folded = 0;
    int i = 0;
    for (; i < n; ++i) {
        unsigned char ca = a[i], cb = b[i];
        if ((ca | cb) >= 0x80)
            break;
        if (ca >= 'A' && ca <= 'Z')
            ca += 32;
        if (cb >= 'A' && cb <= 'Z')
            cb += 32;
        if (ca != cb) {
            folded = ca < cb ? -1 : 1;
            break;
        }
    }
    if (folded == 0 && i < n) {
        // Past the plain ASCII part: fold the rest with Unicode case rules.
        const QString sa = QString::fromUtf8(reinterpret_cast<const char*>(a + i), na - i);
        const QString sb = QString::fromUtf8(reinterpret_cast<const char*>(b + i), nb - i);
        folded = sa.compare(sb, Qt::CaseInsensitive);
    } else if (folded == 0 && na != nb) {
        folded = na < nb ? -1 : 1;
    }
    if (folded != 0)
        return folded < 0 ? -1 : 1;
    const int bytes = std::memcmp(a, b, static_cast<size_t>(n));
    if (bytes != 0)
        return bytes;
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

} // namespace

QString SoundexOf(const QString& text) {
    // Digits for B F P V / C G J K Q S X Z / D T / L / M N / R; 0 for vowels and Y;
    // H and W are marked '-' because they do not separate equal digits.
    static const char codes[] = "01230120022455012623010202";
    const QString plain = text.normalized(QString::NormalizationForm_D);
    QString letters;
    for (QChar c : plain) {
        const char16_t u = c.toUpper().unicode();
        if (u >= 'A' && u <= 'Z')
            letters += QChar(u);
    }
    if (letters.isEmpty())
        return {};
    auto code = [](QChar c) {
        const char16_t u = c.unicode();
        return (u == 'H' || u == 'W') ? '-' : codes[u - 'A'];
    };
    QString out(letters[0]);
    char prev = code(letters[0]);
    for (qsizetype i = 1; i < letters.size() && out.size() < 4; ++i) {
        const char c = code(letters[i]);
        if (c == '-')
            continue;
        if (c != '0' && c != prev)
            out += QChar(c);
        prev = c;
    }
    while (out.size() < 4)
        out += u'0';
    return out;
}

QString InsertText(const QString& text, qint64 start, qint64 length, const QString& replacement) {
    const QList<uint> cps = codePoints(text);
    const qsizetype n = cps.size();
    if (start < 1 || start > n + 1)
        return text;
    const qsizetype from = start - 1;
    const qsizetype cut = qBound<qint64>(0, length, n - from);
    return fromCodePoints(cps, 0, from) + replacement +
           fromCodePoints(cps, from + cut, n - from - cut);
}

QString LeftText(const QString& text, qint64 count) {
    if (count <= 0)
        return {};
    const QList<uint> cps = codePoints(text);
    return fromCodePoints(cps, 0, qMin<qint64>(count, cps.size()));
}

int RegisterSqlFunctions(sqlite3* db) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    struct {
        const char* name;
        int args;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
    } const functions[] = {
        {"lower", 1, foldCase<false>},    {"upper", 1, foldCase<true>},
        {"soundex", 1, soundexFunc},      {"mx_insert", 4, insertFunc},
        {"mx_left", 2, leftFunc},         {"mx_trimmed", 1, trimmedFunc},
        {"mx_plainkey", 1, plainKeyFunc},
    };
    for (const auto& f : functions) {
        const int rc = sqlite3_create_function_v2(db, f.name, f.args, flags, nullptr, f.fn, nullptr,
                                                  nullptr, nullptr);
        if (rc != SQLITE_OK)
            return rc;
    }
    return sqlite3_create_collation_v2(db, SqlDialect::TextCollation, SQLITE_UTF8, nullptr,
                                       compareText, nullptr);
}
