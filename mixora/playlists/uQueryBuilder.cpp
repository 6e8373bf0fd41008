/*
 * Turns the query builder's five groups into a WHERE fragment and reads such a fragment back. Each
 * group's BuildQuery writes its own part, and TQueryConditions::Build joins the non-empty parts
 * with " and " in a fixed order: genre, sub-genre, year, BPM, file name. Reading goes the other
 * way. Every group scans the whole condition for its own field, and the helpers here skip quoted
 * texts, blanks and doubled quotes. A part written by BuildQuery therefore reads back to the same
 * settings, while text in other forms may leave a group empty.
 */
#include "uQueryBuilder.h"

namespace {

// Letters, digits and underscore: the characters that can continue a field name, used to tell a
// whole word from the tail of a longer name.
bool IsNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// The position of needle (without regard to case) outside the quoted texts of condition, at
// the start of a word; -1 when there is none. A name inside a genre or file name never counts
// as a part of its own.
qsizetype FindOutsideQuotes(const QString& condition, const QString& needle, qsizetype from = 0) {
    // Quote state is counted from `from`, so `from` must not lie inside a quoted text or the
    // inside and outside swap.
    bool quoted = false;
    for (qsizetype i = from; i < condition.size(); ++i) {
        const QChar c = condition[i];
        if (c == u'\'') {
            quoted = !quoted; // a doubled quote leaves and re-enters at once
            continue;
        }
        if (quoted)
            continue;
        // The word-start test applies only when needle begins with a name character. A search for
        // "Genre" therefore skips the "Genre" inside "SubGenre", whose preceding "b" is a name
        // character.
        if (i > 0 && IsNameChar(condition[i - 1]) && IsNameChar(needle[0]))
            continue;
        if (QStringView(condition).mid(i, needle.size()).compare(needle, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Skips blanks from pos.
qsizetype SkipBlanks(const QString& text, qsizetype pos) {
    while (pos < text.size() && text[pos].isSpace())
        ++pos;
    return pos;
}

// True when word stands at pos, without regard to case, and the next character is not a name
// character. So "not" matches "NOT (" but not "nothing", and a word ending the text also counts.
bool StartsWithWord(const QString& text, qsizetype pos, QLatin1StringView word) {
    if (QStringView(text).mid(pos, word.size()).compare(word, Qt::CaseInsensitive) != 0)
        return false;
    const qsizetype end = pos + word.size();
    return end >= text.size() || !IsNameChar(text[end]);
}

// The quoted text starting at pos (which holds the opening quote) with doubled quotes undone;
// pos moves past the closing quote. An unclosed text runs to the end.
QString ReadQuoted(const QString& text, qsizetype& pos) {
    // Example: at 'it''s' the value is it's, and pos ends just after the final quote.
    QString value;
    ++pos;
    while (pos < text.size()) {
        if (text[pos] == u'\'') {
            if (pos + 1 < text.size() && text[pos + 1] == u'\'') {
                value += u'\'';
                pos += 2;
                continue;
            }
            ++pos;
            return value;
        }
        value += text[pos++];
    }
    return value;
}

// The texts of the first `count` quoted values from pos on.
QStringList QuotedValues(const QString& text, qsizetype pos, int count) {
    QStringList values;
    while (values.size() < count) {
        // Each search starts where the previous quoted text ended, so the values come in text
        // order; fewer than count come back when the quotes run out.
        pos = text.indexOf(u'\'', pos);
        if (pos < 0)
            break;
        values << ReadQuoted(text, pos);
    }
    return values;
}

// A number as the columns hold it; anything else counts as 0.
qint32 NumberOf(QString text) {
    // The "%" is dropped first, so the BPM form "120%" reads as 120; an empty or non-numeric text
    // gives 0, which BuildQuery treats as no value.
    text.remove(u'%');
    bool ok = false;
    const qint32 value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

// Where "Lower(field)" or "Upper(field)" stands, the position after it and an optional "not"
// (which clears positive); -1 when neither stands in the condition.
qsizetype AfterCaseFunction(const QString& condition, const QString& field, bool& positive) {
    positive = true;
    qsizetype pos = FindOutsideQuotes(condition, QStringLiteral("Lower(%1)").arg(field));
    if (pos < 0)
        pos = FindOutsideQuotes(condition, QStringLiteral("Upper(%1)").arg(field));
    if (pos < 0)
        return -1;
    // 7 is the length of "Lower(" plus ")", the same as for "Upper(": for field "Genre" reading
    // resumes 12 characters after the match. Lower is tried first, so a condition holding both
    // uses the Lower part.
    pos = SkipBlanks(condition, pos + field.size() + 7);
    if (StartsWithWord(condition, pos, QLatin1StringView("not"))) {
        positive = false;
        pos = SkipBlanks(condition, pos + 3);
    }
    return pos;
}

QString Quoted(const QString& text) {
    // Wraps the text in single quotes and doubles each inner quote: O'Neil becomes 'O''Neil'.
    return QLatin1Char('\'') + QString(text).replace(u'\'', QLatin1String("''")) +
           QLatin1Char('\'');
}

} // namespace

// The list order is the TNumberQuery operator enum, so a list index is an Operator value.
QStringList NumberOperators() {
    return {QStringLiteral("Gelijk aan"),
            QStringLiteral("Ongelijk aan"),
            QStringLiteral("Groter dan"),
            QStringLiteral("Kleiner dan"),
            QStringLiteral("Groter of gelijk aan"),
            QStringLiteral("Klein of gelijk aan"),
            QStringLiteral("Van tot")};
}

// The list order is the TStringQuery operator enum, so a list index is an Operator value.
QStringList StringOperators() {
    return {QStringLiteral("Gelijk aan"), QStringLiteral("Ongelijk aan"),
            QStringLiteral("Begint met"), QStringLiteral("Eindigt op"), QStringLiteral("Bevat")};
}

// ---- genres -------------------------------------------------------------------------------

QString TGenre::BuildQuery() const {
    // An empty check list contributes nothing, so Build leaves the group out rather than writing
    // "in ()".
    if (Values.isEmpty())
        return {};
    QStringList names;
    for (const QString& name : Values)
        names << Quoted(name);
    // Lower-casing runs after quoting and compares against Lower(field): names Pop and R'n B give
    // Lower(Genre) in ('pop','r''n b').
    QString part = QStringLiteral("Lower(%1) %2in (%3)")
                       .arg(FieldName, Positive ? QString() : QStringLiteral("NOT "),
                            names.join(u',').toLower());
    // A song without a sub-genre has NULL or, once its record was saved, the empty text.
    if (FieldName.compare(QLatin1String("SubGenre"), Qt::CaseInsensitive) == 0)
        part = QStringLiteral("(%1 or (SubGenre is NULL) or (SubGenre = ''))").arg(part);
    return part;
}

void TGenre::ReadQuery(const QString& condition, const QStringList& available) {
    Values.clear();
    // Positive also comes from here, from an optional "not" before "in"; without a Lower or Upper
    // part on the field, Values stays empty and Positive is true.
    qsizetype pos = AfterCaseFunction(condition, FieldName, Positive);
    if (pos < 0)
        return;
    if (!StartsWithWord(condition, pos, QLatin1StringView("in")))
        return;
    pos = SkipBlanks(condition, pos + 2);
    if (pos >= condition.size() || condition[pos] != u'(')
        return;
    ++pos;
    // The names, quoted (with doubled quotes) or bare, up to the closing parenthesis.
    QStringList names;
    while (pos < condition.size()) {
        pos = SkipBlanks(condition, pos);
        if (pos >= condition.size() || condition[pos] == u')')
            break;
        if (condition[pos] == u'\'') {
            names << ReadQuoted(condition, pos);
        } else {
            qsizetype end = pos;
            while (end < condition.size() && condition[end] != u',' && condition[end] != u')')
                ++end;
            names << condition.mid(pos, end - pos).trimmed();
            pos = end;
        }
        pos = SkipBlanks(condition, pos);
        if (pos < condition.size() && condition[pos] == u',')
            ++pos;
    }
    // Names in the text that are not in available are dropped, and each available name is taken at
    // most once.
    for (const QString& name : available)
        if (names.contains(name, Qt::CaseInsensitive) && !Values.contains(name))
            Values << name;
}

// ---- numbers ------------------------------------------------------------------------------

QString TNumberQuery::BuildQuery() const {
    // A range with one end given becomes one number: From 0, To 5 gives 5 to 5. Reversed ends are
    // swapped, so From 2000, To 1990 writes BETWEEN '1990' AND '2000'.
    qint32 from = From;
    qint32 to = To;
    if (from == 0 && to > 0)
        from = to;
    else if (to == 0 && from > 0)
        to = from;
    if (to < from)
        std::swap(from, to);
    // Zero or a negative number means no value, and an operator outside the enum, -1 included,
    // contributes nothing.
    if (from <= 0 || Operator < OpEqual || Operator > OpBetween)
        return {};
    const QString n = QString::number(from);
    switch (Operator) {
    case OpEqual:
        if (!Positive)
            return QStringLiteral("%1 <> '%2'").arg(FieldName, n);
        // With LikeForEqual (the BPM group), Gelijk aan 120 is written BPM like '120%', which
        // matches any value beginning with 120.
        return LikeForEqual ? QStringLiteral("%1 like '%2%'").arg(FieldName, n)
                            : QStringLiteral("%1 = '%2'").arg(FieldName, n);
    case OpNotEqual:
        return QStringLiteral("%1 %2 '%3'").arg(FieldName, Positive ? "<>" : "=", n);
    case OpGreater:
        return QStringLiteral("%1 %2 '%3'").arg(FieldName, Positive ? ">" : "<=", n);
    case OpSmaller:
        return QStringLiteral("%1 %2 '%3'").arg(FieldName, Positive ? "<" : ">=", n);
    case OpGreaterEqual:
        return QStringLiteral("%1 %2 '%3'").arg(FieldName, Positive ? ">=" : "<", n);
    case OpSmallerEqual:
        if (!Positive)
            return QStringLiteral("%1 > '%2'").arg(FieldName, n);
        // The BPM form puts "%" after the number here too; ReadQuery uses that "%" to tell this
        // part from a negated Groter dan, which writes a plain "<=".
        return LikeForEqual ? QStringLiteral("%1 <= '%2%'").arg(FieldName, n)
                            : QStringLiteral("%1 <= '%2'").arg(FieldName, n);
    // OpBetween, the only operator that uses To.
    default:
        return QStringLiteral("(%1 %2BETWEEN '%3' AND '%4')")
            .arg(FieldName, Positive ? QString() : QStringLiteral("NOT "), n, QString::number(to));
    }
}

void TNumberQuery::ReadQuery(const QString& condition) {
    // Reset first, so a condition without this field leaves the group empty; only Operator keeps
    // its old value.
    From = 0;
    To = 0;
    Positive = true;
    // The field name must be followed by a blank, the form BuildQuery writes; "BPMX" therefore
    // does not match "BPM".
    qsizetype pos = FindOutsideQuotes(condition, FieldName + QLatin1Char(' '));
    if (pos < 0)
        return;
    pos = SkipBlanks(condition, pos + FieldName.size());
    if (StartsWithWord(condition, pos, QLatin1StringView("not"))) {
        Positive = false;
        pos = SkipBlanks(condition, pos + 3);
    }
    if (StartsWithWord(condition, pos, QLatin1StringView("between"))) {
        const QStringList numbers = QuotedValues(condition, pos, 2);
        From = numbers.size() > 0 ? NumberOf(numbers[0]) : 0;
        To = numbers.size() > 1 ? NumberOf(numbers[1]) : 0;
        Operator = OpBetween;
        return;
    }
    const QStringView rest = QStringView(condition).mid(pos);
    bool like = false;
    // Two-character operators are tested before "=", "<" and ">", so "<=" is not read as "<".
    if (rest.startsWith(u"<>"))
        Operator = OpNotEqual;
    else if (rest.startsWith(u"<="))
        Operator = OpSmallerEqual;
    else if (rest.startsWith(u">="))
        Operator = OpGreaterEqual;
    else if (rest.startsWith(u"="))
        Operator = OpEqual;
    else if (rest.startsWith(u"<"))
        Operator = OpSmaller;
    else if (rest.startsWith(u">"))
        Operator = OpGreater;
    else if (StartsWithWord(condition, pos, QLatin1StringView("like"))) {
        Operator = OpEqual; // the BPM's own "Gelijk aan"
        like = true;
    }
    // The number is the first quoted text after the operator.
    const QStringList numbers = QuotedValues(condition, pos, 1);
    const QString number = numbers.isEmpty() ? QString() : numbers[0];
    From = NumberOf(number);
    // A BPM field writes "Gelijk aan" as like and "Klein of gelijk aan" with a "%": a plain "="
    // or "<=" came from the negated opposite, and is read back as that so that it is written
    // again the same way.
    if (LikeForEqual && Positive && !number.contains(u'%')) {
        // Example: BPM = '120' reads as Ongelijk aan with Positive false, which BuildQuery writes
        // again as BPM = '120'.
        if (Operator == OpEqual && !like) {
            Operator = OpNotEqual;
            Positive = false;
        } else if (Operator == OpSmallerEqual) {
            Operator = OpGreater;
            Positive = false;
        }
    }
}

// ---- file name ----------------------------------------------------------------------------

QString TStringQuery::BuildQuery() const {
    // An empty text or an operator outside the enum contributes nothing.
    if (Value.isEmpty() || Operator < OpEqual || Operator > OpContains)
        return {};
    // The text is lower-cased to compare against Lower(field); its quote becomes "||", which
    // ReadQuery turns back.
    const QString value = QString(Value).replace(u'\'', QLatin1String("||")).toLower();
    const QString notWord = Positive ? QString() : QStringLiteral("NOT ");
    switch (Operator) {
    case OpEqual:
        return QStringLiteral("Lower(%1) %2 '%3'").arg(FieldName, Positive ? "=" : "<>", value);
    case OpNotEqual:
        return QStringLiteral("Lower(%1) %2 '%3'").arg(FieldName, Positive ? "<>" : "=", value);
    case OpBeginsWith:
        return QStringLiteral("Lower(%1) %2Like '%3%'").arg(FieldName, notWord, value);
    case OpEndsWith:
        // '%%3' is a literal "%" before the third argument: Eindigt op "mix" writes Like '%mix'.
        return QStringLiteral("Lower(%1) %2Like '%%3'").arg(FieldName, notWord, value);
    default:
        return QStringLiteral("Lower(%1) %2Like '%%3%'").arg(FieldName, notWord, value);
    }
}

void TStringQuery::ReadQuery(const QString& condition) {
    // Only Value is reset. Operator keeps its old value when no operator is recognized, and
    // Positive comes from AfterCaseFunction.
    Value.clear();
    qsizetype pos = AfterCaseFunction(condition, FieldName, Positive);
    if (pos < 0)
        return;
    const QStringView rest = QStringView(condition).mid(pos);
    bool like = false;
    if (rest.startsWith(u"<>"))
        Operator = OpNotEqual;
    else if (rest.startsWith(u"="))
        Operator = OpEqual;
    else if (StartsWithWord(condition, pos, QLatin1StringView("like"))) {
        // A like part starts as Begint met and is refined below from where its "%" signs stand.
        Operator = OpBeginsWith;
        like = true;
    }
    // The quoted value comes first: a ")" inside it belongs to the name.
    const QStringList values = QuotedValues(condition, pos, 1);
    QString value = values.isEmpty() ? QString() : values[0].toLower();
    if (like) {
        // Example: '%mix%' gives Bevat, '%mix' Eindigt op, and 'mix%' stays Begint met; a lone '%'
        // gives Eindigt op with an empty value.
        if (value.startsWith(u'%'))
            Operator = value.size() > 1 && value.endsWith(u'%') ? OpContains : OpEndsWith;
        value.remove(u'%');
    }
    Value = value.replace(QLatin1String("||"), QLatin1String("'"));
}

// ---- all groups ---------------------------------------------------------------------------

QString TQueryConditions::Build() const {
    QStringList parts;
    for (const TQueryHelper* helper :
         {static_cast<const TQueryHelper*>(&Genre), static_cast<const TQueryHelper*>(&SubGenre),
          static_cast<const TQueryHelper*>(&Year), static_cast<const TQueryHelper*>(&Bpm),
          static_cast<const TQueryHelper*>(&FileName)}) {
        const QString part = helper->BuildQuery();
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(QLatin1String(" and "));
}

void TQueryConditions::Read(const QString& condition, const QStringList& genres,
                            const QStringList& subGenres) {
    // Each group scans the whole condition on its own, so the order of the parts in the text does
    // not affect what is read.
    Genre.ReadQuery(condition, genres);
    SubGenre.ReadQuery(condition, subGenres);
    Year.ReadQuery(condition);
    Bpm.ReadQuery(condition);
    FileName.ReadQuery(condition);
}
