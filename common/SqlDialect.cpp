/*
 * Translates statements of the older dialect into SQLite. Tokenize splits them without loss, the
 * rewrites edit token texts and collect insertions in a parallel array before each token, and the
 * parts are joined back, so spacing and comments survive. Rewrite turns TOP and START AT into
 * LIMIT and OFFSET, INSERT( and LEFT( into mx_insert and mx_left, prefixes CREATE INDEX names with
 * their table, and gives text columns of CREATE TABLE the text collation. ParseAlterTable,
 * ChangeColumnInCreate, SplitKeyExpression and WithRowId reuse the same tokens; sig lists of
 * significant indexes skip spaces and comments, so neighbouring words compare directly.
 */
#include "SqlDialect.h"

#include "FoldedSearch.h"

#include <QVector>

namespace SqlDialect {

namespace {

bool isWordStart(QChar c) {
    // Any character from 0x80 up counts as a name character, so names with non-ASCII letters form
    // one word.
    return c.isLetter() || c == u'_' || c.unicode() >= 0x80;
}

bool isWordChar(QChar c) {
    // "$" may continue a name but not start one; at the start it introduces a parameter.
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() >= 0x80;
}

// Index just past a literal or name quoted with q, where a doubled q stands for one.
int endOfQuoted(const QString& s, int i, QChar q) {
    const int n = s.size();
    for (int j = i + 1; j < n; ++j) {
        if (s[j] != q)
            continue;
        // A doubled quote is an escaped quote inside the text: 'it''s' ends after its last quote.
        if (j + 1 < n && s[j + 1] == q) {
            ++j;
            continue;
        }
        return j + 1;
    }
    return n; // unterminated: SQLite reports it
}

QList<int> significantIndexes(const QList<Token>& tokens) {
    QList<int> sig;
    for (int i = 0; i < tokens.size(); ++i)
        if (tokens[i].significant())
            sig.append(i);
    return sig;
}

bool isName(const Token& t) {
    return t.kind == Token::Word || t.kind == Token::QuotedName;
}

bool isAnyOf(const Token& t, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (t.is(w))
            return true;
    return false;
}

// Words that end the type of a column definition.
bool startsColumnConstraint(const Token& t) {
    return isAnyOf(t, {"CONSTRAINT", "PRIMARY", "NOT", "NULL", "UNIQUE", "CHECK", "DEFAULT",
                       "COLLATE", "REFERENCES", "GENERATED", "AS"});
}

bool startsTableConstraint(const Token& t) {
    return isAnyOf(t, {"CONSTRAINT", "PRIMARY", "UNIQUE", "CHECK", "FOREIGN"});
}

// Rewrites SELECT TOP n [START AT m] for the SELECT at sig[k]: drops it and appends
// "LIMIT n [OFFSET m-1]"
// at the end of that select (the end of the statement, or the parenthesis that
// closes its sub-select).
void rewriteTop(QList<Token>& t, const QList<int>& sig, int k, QVector<QString>& before) {
    int m = k + 1;
    // TOP may follow DISTINCT or ALL, as in SELECT DISTINCT TOP 5.
    if (m < sig.size() && (t[sig[m]].is("DISTINCT") || t[sig[m]].is("ALL")))
        ++m;
    if (m + 1 >= sig.size() || !t[sig[m]].is("TOP"))
        return;
    const Token& count = t[sig[m + 1]];
    if (count.kind != Token::Number && count.kind != Token::Parameter)
        return; // a column named Top
    QString limit = count.text;
    // "TOP n START AT m": n rows from the m-th (1-based) on.
    int last = m + 1;
    if (last + 3 < sig.size() && t[sig[last + 1]].is("START") && t[sig[last + 2]].is("AT")) {
        const Token& start = t[sig[last + 3]];
        bool whole = false;
        const qint64 first = start.text.toLongLong(&whole);
        // START AT counts from 1 and OFFSET from 0: TOP 10 START AT 21 becomes LIMIT 10 OFFSET 20,
        // and for a parameter the subtraction is written into the SQL.
        if (start.kind == Token::Number && whole && first >= 1)
            limit += QStringLiteral(" OFFSET %1").arg(first - 1);
        else if (start.kind == Token::Parameter)
            limit += QStringLiteral(" OFFSET (%1) - 1").arg(start.text);
        else
            return; // SQLite reports the statement as it stands
        last += 3;
    }
    // Texts are cleared rather than tokens removed, so every index in t, sig and before stays
    // valid for the later rewrites.
    for (int i = sig[m]; i <= sig[last]; ++i)
        t[i].text.clear();
    // The space after the removed words goes too, so "SELECT TOP 5 a" becomes "SELECT a" without a
    // double space.
    if (sig[last] + 1 < t.size() && t[sig[last] + 1].kind == Token::Space)
        t[sig[last] + 1].text.clear();

    int end = t.size();
    int depth = 0;
    // depth counts parentheses opened after TOP; the first unmatched ")" closes the sub-select
    // that this TOP belongs to.
    for (int j = last + 1; j < sig.size(); ++j) {
        const Token& tok = t[sig[j]];
        if (tok.isPunct('(')) {
            ++depth;
        } else if (tok.isPunct(')')) {
            if (depth == 0) {
                end = sig[j];
                break;
            }
            --depth;
        } else if (depth == 0 &&
                   (tok.isPunct(';') || isAnyOf(tok, {"UNION", "INTERSECT", "EXCEPT"}))) {
            // Before a compound operator SQLite refuses the LIMIT with its own
            // message: better an error than a limit on the wrong part.
            end = sig[j];
            break;
        }
    }
    // After the select's last significant token, so a trailing comment stays a comment.
    int tail = end - 1;
    while (tail >= 0 && !t[tail].significant())
        --tail;
    // before[tail + 1] is output just ahead of the token after the last significant one, so LIMIT
    // follows it directly; tail + 1 is at most t.size(), the slot after the final token.
    before[tail + 1] += QStringLiteral(" LIMIT ") + limit;
}

void rewriteCreateIndex(QList<Token>& t, const QList<int>& sig, int indexPos) {
    int k = indexPos + 1;
    if (k + 2 < sig.size() && t[sig[k]].is("IF") && t[sig[k + 1]].is("NOT") &&
        t[sig[k + 2]].is("EXISTS"))
        k += 3;
    if (k + 2 >= sig.size() || !isName(t[sig[k]]) || !t[sig[k + 1]].is("ON") ||
        !isName(t[sig[k + 2]]))
        return; // schema-qualified or malformed: SQLite judges it as written
    // The index is renamed to "table.index" in double quotes, so IX ON MP3 becomes "MP3.IX";
    // LogicalIndexName removes that prefix again.
    t[sig[k]].text = QuoteName(PhysicalIndexName(NameOf(t[sig[k + 2]]), NameOf(t[sig[k]])));

    int depth = 0;
    for (int j = k + 3; j < sig.size(); ++j) {
        Token& tok = t[sig[j]];
        if (tok.isPunct('('))
            ++depth;
        else if (tok.isPunct(')'))
            --depth;
        else if (depth == 0 && tok.is("PAGESIZE") && j + 1 < sig.size() &&
                 t[sig[j + 1]].kind == Token::Number) {
            // Index page size is a property of the old table files; SQLite has one
            // page size per database, so the option is accepted and left out.
            for (int i = sig[j]; i <= sig[j + 1]; ++i)
                t[i].text.clear();
            // The space before PAGESIZE is cleared as well, so no double space is left.
            if (sig[j] > 0 && t[sig[j] - 1].kind == Token::Space)
                t[sig[j] - 1].text.clear();
        }
    }
}

// Column types of CREATE TABLE: AutoInc becomes SQLite's rising row id, and text
// columns get the text collation (see TextCollation).
void rewriteCreateTable(QList<Token>& t, const QList<int>& sig, QVector<QString>& before) {
    int k = 0;
    // k moves past TABLE, an optional IF NOT EXISTS, the table name and, after a ".", its second
    // part, and must then reach "(".
    while (k < sig.size() && !t[sig[k]].is("TABLE"))
        ++k;
    ++k;
    if (k + 2 < sig.size() && t[sig[k]].is("IF") && t[sig[k + 1]].is("NOT") &&
        t[sig[k + 2]].is("EXISTS"))
        k += 3;
    ++k; // the table's name
    if (k + 1 < sig.size() && t[sig[k]].isPunct('.'))
        k += 2;
    if (k >= sig.size() || !t[sig[k]].isPunct('('))
        return; // CREATE TABLE ... AS SELECT
    ++k;
    while (k < sig.size()) {
        const int defStart = k;
        int depth = 0;
        // Per definition: inType ends at the first constraint word, textType records a CHAR, TEXT
        // or CLOB type word, and collated records a COLLATE already present.
        bool inType = true, textType = false, collated = false;
        while (k < sig.size()) {
            Token& tok = t[sig[k]];
            if (depth == 0 && (tok.isPunct(',') || tok.isPunct(')')))
                break;
            // k > defStart leaves out the definition's first token, its name, so a column called
            // Default or Check is still read as a name.
            if (k > defStart && depth == 0 && startsColumnConstraint(tok))
                inType = false;
            if (tok.is("COLLATE"))
                collated = true;
            if (k > defStart && inType && tok.kind == Token::Word) {
                if (tok.is("AUTOINC")) {
                    // Rising numbers that are never given twice, also after deletes.
                    tok.text = QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
                    inType = false;
                } else if (tok.text.contains(QLatin1String("CHAR"), Qt::CaseInsensitive) ||
                           tok.text.contains(QLatin1String("TEXT"), Qt::CaseInsensitive) ||
                           tok.text.contains(QLatin1String("CLOB"), Qt::CaseInsensitive)) {
                    // The substring tests make VARCHAR, NCHAR and LONGTEXT text types as well.
                    textType = true;
                }
            }
            if (tok.isPunct('('))
                ++depth;
            else if (tok.isPunct(')'))
                --depth;
            ++k;
        }
        // The column list of a table constraint could hold a name containing CHAR, so definitions
        // that start with a table constraint word get no collation.
        if (textType && !collated && !startsTableConstraint(t[sig[defStart]])) {
            // The collation goes after the definition's last significant token, ahead of any
            // comment and of the "," or ")".
            int last = (k < sig.size() ? sig[k] : t.size()) - 1;
            while (last >= 0 && !t[last].significant())
                --last;
            before[last + 1] += QStringLiteral(" COLLATE ") + QLatin1String(TextCollation);
        }
        if (k >= sig.size() || t[sig[k]].isPunct(')'))
            break;
        ++k;
    }
}

} // namespace

bool Token::is(const char* word) const {
    // Only Word tokens match, so a quoted "Top" or a string 'TOP' never counts as the keyword.
    return kind == Word && text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

QList<Token> Tokenize(const QString& sql) {
    QList<Token> out;
    const int n = sql.size();
    int i = 0;
    while (i < n) {
        const int start = i;
        const QChar c = sql[i];
        // A character no branch claims becomes a one-character Punct token; each branch advances
        // at least one character, so joining the tokens gives the input back.
        Token::Kind kind = Token::Punct;
        if (c.isSpace()) {
            while (i < n && sql[i].isSpace())
                ++i;
            kind = Token::Space;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            // A line comment stops before the newline, which becomes part of the following Space
            // token.
            while (i < n && sql[i] != u'\n')
                ++i;
            kind = Token::Comment;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const int e = sql.indexOf(QLatin1String("*/"), i + 2);
            i = e < 0 ? n : e + 2;
            kind = Token::Comment;
        } else if (c == u'\'') {
            i = endOfQuoted(sql, i, c);
            kind = Token::String;
        } else if (c == u'"' || c == u'`') {
            i = endOfQuoted(sql, i, c);
            kind = Token::QuotedName;
        } else if (c == u'[') {
            const int e = sql.indexOf(u']', i + 1);
            i = e < 0 ? n : e + 1;
            kind = Token::QuotedName;
        } else if (isWordStart(c)) {
            while (i < n && isWordChar(sql[i]))
                ++i;
            kind = Token::Word;
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && sql[i + 1].isDigit())) {
            // A number takes every further digit and dot, so 1.2.3 is one token; an exponent is
            // taken only when digits follow the e and its optional sign.
            while (i < n && (sql[i].isDigit() || sql[i] == u'.'))
                ++i;
            if (i < n && (sql[i] == u'e' || sql[i] == u'E')) {
                int j = i + 1;
                if (j < n && (sql[j] == u'+' || sql[j] == u'-'))
                    ++j;
                if (j < n && sql[j].isDigit()) {
                    i = j;
                    while (i < n && sql[i].isDigit())
                        ++i;
                }
            }
            kind = Token::Number;
        } else if ((c == u':' || c == u'@' || c == u'$') && i + 1 < n && isWordStart(sql[i + 1])) {
            // :name, @name and $name are named parameters; a ":" or "@" not followed by a name
            // start stays punctuation.
            ++i;
            while (i < n && isWordChar(sql[i]))
                ++i;
            kind = Token::Parameter;
        } else if (c == u'?') {
            ++i;
            // "?", "?1" and "?12" are positional parameters.
            while (i < n && sql[i].isDigit())
                ++i;
            kind = Token::Parameter;
        } else {
            ++i;
        }
        out.append({kind, sql.mid(start, i - start)});
    }
    return out;
}

QString Join(const QList<Token>& tokens) {
    QString s;
    for (const Token& t : tokens)
        s += t.text;
    return s;
}

QString NameOf(const Token& token) {
    // Unquoted tokens and quoted ones too short to hold both quotes are returned as written.
    if (token.kind != Token::QuotedName || token.text.size() < 2)
        return token.text;
    const QChar q = token.text[0];
    QString inner = token.text.mid(1, token.text.size() - 2);
    // Brackets have no escape form, so their inner text is used as it is; for double quotes,
    // "a""b" gives a"b.
    if (q == u'[')
        return inner;
    return inner.replace(QString(2, q), QString(q));
}

QString QuoteName(const QString& name) {
    QString s = name;
    s.replace(u'"', QLatin1String("\"\""));
    return u'"' + s + u'"';
}

QString QuoteText(const QString& text) {
    QString s = text;
    // Only doubles the apostrophes; the caller adds the surrounding quotes.
    s.replace(u'\'', QLatin1String("''"));
    return s;
}

bool OnlyTrivia(const QString& text) {
    // True for text holding only spaces, comments and semicolons, empty text included.
    for (const Token& t : Tokenize(text))
        if (t.significant() && !t.isPunct(';'))
            return false;
    return true;
}

QString Rewrite(const QString& sql) {
    // Every change below starts at one of these words; a statement without any of them (most
    // reading statements, the song grid's among them) goes to SQLite as it stands, without
    // being taken apart. The comparison folds case as Token::is does.
    const bool mayChange = FoldedSearch::Contains(sql, QLatin1String("top")) ||
                           FoldedSearch::Contains(sql, QLatin1String("insert")) ||
                           FoldedSearch::Contains(sql, QLatin1String("left")) ||
                           FoldedSearch::Contains(sql, QLatin1String("create"));
    if (!mayChange)
        return sql;
    QList<Token> t = Tokenize(sql);
    const QList<int> sig = significantIndexes(t);
    // One slot per token plus one after the last token; the rewrites append here instead of
    // inserting tokens, which would shift the indexes in sig.
    QVector<QString> before(t.size() + 1);

    auto sigIs = [&](int k, const char* w) { return k < sig.size() && t[sig[k]].is(w); };
    const bool create = sigIs(0, "CREATE");
    const bool createTable =
        create &&
        (sigIs(1, "TABLE") || ((sigIs(1, "TEMP") || sigIs(1, "TEMPORARY")) && sigIs(2, "TABLE")));
    int indexPos = -1;
    if (create && sigIs(1, "INDEX"))
        indexPos = 1;
    else if (create && sigIs(1, "UNIQUE") && sigIs(2, "INDEX"))
        indexPos = 2;

    // Every SELECT is checked, so a TOP in a sub-select is rewritten within its own parentheses.
    for (int k = 0; k < sig.size(); ++k) {
        Token& tok = t[sig[k]];
        if (tok.kind != Token::Word)
            continue;
        // INSERT and LEFT are keywords in SQLite; as functions they are always
        // followed by "(", which INSERT INTO and LEFT [OUTER] JOIN never are.
        const bool call = k + 1 < sig.size() && t[sig[k + 1]].isPunct('(') &&
                          !(k > 0 && t[sig[k - 1]].isPunct('.'));
        // A word after "." is part of a qualified name and is not renamed.
        if (call && tok.is("INSERT"))
            tok.text = QStringLiteral("mx_insert");
        else if (call && tok.is("LEFT"))
            tok.text = QStringLiteral("mx_left");
        else if (tok.is("SELECT"))
            rewriteTop(t, sig, k, before);
    }
    // These run after the loop and only edit token texts or before, so the sig indexes computed
    // earlier stay valid.
    if (indexPos > 0)
        rewriteCreateIndex(t, sig, indexPos);
    if (createTable)
        rewriteCreateTable(t, sig, before);

    QString out;
    // Each insertion is placed before the token with the same index; the last slot follows the
    // final token.
    for (int i = 0; i < t.size(); ++i)
        out += before[i] + t[i].text;
    return out + before[t.size()];
}

QString WithTextCollation(const QString& typeAndConstraints) {
    bool textType = false;
    for (const Token& tok : Tokenize(typeAndConstraints)) {
        // A COLLATE already given leaves the text unchanged.
        if (tok.is("COLLATE"))
            return typeAndConstraints;
        if (tok.kind == Token::Word &&
            (tok.text.contains(QLatin1String("CHAR"), Qt::CaseInsensitive) ||
             tok.text.contains(QLatin1String("TEXT"), Qt::CaseInsensitive) ||
             tok.text.contains(QLatin1String("CLOB"), Qt::CaseInsensitive)))
            textType = true;
    }
    if (!textType)
        return typeAndConstraints;
    // Appended at the very end, after any constraints: "Char(20) NOT NULL" becomes "Char(20) NOT
    // NULL COLLATE " followed by TextCollation.
    return typeAndConstraints + QStringLiteral(" COLLATE ") + QLatin1String(TextCollation);
}

QString PhysicalIndexName(const QString& table, const QString& index) {
    return table + u'.' + index;
}

QString LogicalIndexName(const QString& table, const QString& physical) {
    const QString prefix = table + u'.';
    // The prefix is compared without regard to case, so "mp3.IX" under table MP3 gives IX; a name
    // without the prefix comes back unchanged.
    if (physical.startsWith(prefix, Qt::CaseInsensitive))
        return physical.mid(prefix.size());
    return physical;
}

std::optional<AlterTable> ParseAlterTable(const QString& sql) {
    // Every statement a query is given passes here: most have no ALTER to look for.
    if (!FoldedSearch::Contains(sql, QLatin1String("alter")))
        return std::nullopt;
    const QList<Token> t = Tokenize(sql);
    const QList<int> sig = significantIndexes(t);
    // Only ALTER TABLE followed by an unqualified table name is parsed.
    if (sig.size() < 4 || !t[sig[0]].is("ALTER") || !t[sig[1]].is("TABLE") || !isName(t[sig[2]]) ||
        t[sig[3]].isPunct('.'))
        return std::nullopt;

    AlterTable result;
    result.table = NameOf(t[sig[2]]);
    int k = 3;
    while (k < sig.size()) {
        // Separators between clauses are skipped, so "ADD a Int, DROP b" and "ADD a Int DROP b"
        // both give two clauses.
        if (t[sig[k]].isPunct(',') || t[sig[k]].isPunct(';')) {
            ++k;
            continue;
        }
        AlterClause c;
        if (t[sig[k]].is("ADD"))
            c.kind = AlterClause::AddColumn;
        else if (t[sig[k]].is("DROP"))
            c.kind = AlterClause::DropColumn;
        else if (t[sig[k]].is("ALTER"))
            c.kind = AlterClause::AlterColumn;
        else
            return std::nullopt;
        const int clauseStart = sig[k];
        ++k;
        if (k < sig.size() && t[sig[k]].is("COLUMN"))
            ++k;
        // A clause whose name is a table constraint word, such as ADD CONSTRAINT or ADD PRIMARY
        // KEY, makes the statement unparsed.
        if (k >= sig.size() || !isName(t[sig[k]]) || startsTableConstraint(t[sig[k]]))
            return std::nullopt;
        c.column = NameOf(t[sig[k]]);
        int clauseEnd = sig[k];
        ++k;
        // ALTER [COLUMN] old new [type] renames and may retype; the second name is required.
        if (c.kind == AlterClause::AlterColumn) {
            if (k >= sig.size() || !isName(t[sig[k]]))
                return std::nullopt;
            c.newName = NameOf(t[sig[k]]);
            clauseEnd = sig[k];
            ++k;
        }
        const int typeFrom = k;
        int depth = 0;
        // The type runs to the next top-level ",", ";" or clause word, so the comma inside
        // Numeric(10,2) stays in it.
        while (k < sig.size()) {
            const Token& tok = t[sig[k]];
            if (depth == 0 &&
                (tok.isPunct(',') || tok.isPunct(';') || isAnyOf(tok, {"ADD", "DROP", "ALTER"})))
                break;
            if (tok.isPunct('('))
                ++depth;
            else if (tok.isPunct(')'))
                --depth;
            ++k;
        }
        if (k > typeFrom) {
            // DROP takes only a column name; anything after it makes the whole statement unparsed.
            if (c.kind == AlterClause::DropColumn)
                return std::nullopt;
            clauseEnd = sig[k - 1];
            c.type = Join(t.mid(sig[typeFrom], clauseEnd - sig[typeFrom] + 1)).trimmed();
        }
        // text is the clause as written from its keyword to its last significant token, spaces and
        // comments between them included.
        c.text = Join(t.mid(clauseStart, clauseEnd - clauseStart + 1));
        result.clauses.append(c);
    }
    if (result.clauses.isEmpty())
        return std::nullopt;
    return result;
}

std::optional<QString> ChangeColumnInCreate(const QString& createSql, const QString& column,
                                            const QString& newName, const QString& newType,
                                            const QString& newTable) {
    QList<Token> t = Tokenize(createSql);
    const QList<int> sig = significantIndexes(t);
    int k = 0;
    while (k < sig.size() && !t[sig[k]].is("TABLE"))
        ++k;
    ++k;
    if (k + 2 < sig.size() && t[sig[k]].is("IF") && t[sig[k + 1]].is("NOT") &&
        t[sig[k + 2]].is("EXISTS"))
        k += 3;
    if (k >= sig.size() || !isName(t[sig[k]]))
        return std::nullopt;
    // The table name is replaced by newTable in double quotes before the column list is scanned.
    t[sig[k]].text = QuoteName(newTable);
    ++k;
    if (k >= sig.size() || !t[sig[k]].isPunct('('))
        return std::nullopt;
    ++k;

    bool found = false;
    while (k < sig.size()) {
        // One column or table constraint definition up to "," or the closing ")".
        const int defStart = k;
        int depth = 0;
        int typeFrom = -1, typeTo = -1; // significant positions of the type tokens
        while (k < sig.size()) {
            const Token& tok = t[sig[k]];
            if (depth == 0 && (tok.isPunct(',') || tok.isPunct(')')))
                break;
            // The type tokens are those after the column name up to the first top-level constraint
            // word; typeTo ends one past the last of them.
            if (k > defStart && depth == 0 && typeTo < 0) {
                if (startsColumnConstraint(tok))
                    typeTo = k;
                else if (typeFrom < 0)
                    typeFrom = k;
            }
            if (tok.isPunct('('))
                ++depth;
            else if (tok.isPunct(')'))
                --depth;
            ++k;
        }
        // Without a constraint word the type runs to the end of the definition.
        if (typeTo < 0)
            typeTo = k;
        const Token& name = t[sig[defStart]];
        // Only the first definition named column is changed; definitions starting with a table
        // constraint word are never matched.
        if (!found && isName(name) && !startsTableConstraint(name) &&
            NameOf(name).compare(column, Qt::CaseInsensitive) == 0) {
            found = true;
            bool collated = false;
            for (int j = defStart; j < k; ++j)
                collated = collated || t[sig[j]].is("COLLATE");
            // A COLLATE anywhere in the old definition keeps newType as given; otherwise a text
            // type gets the text collation.
            const QString type = collated ? newType : WithTextCollation(newType);
            t[sig[defStart]].text = QuoteName(newName);
            // The old type's tokens and the spaces between them are cleared and the new type goes
            // into the first of them; a definition without a type gets the new type after its
            // name.
            if (typeFrom >= 0 && typeFrom < typeTo) {
                for (int i = sig[typeFrom]; i <= sig[typeTo - 1]; ++i)
                    t[i].text.clear();
                t[sig[typeFrom]].text = type;
            } else {
                t[sig[defStart]].text += u' ' + type;
            }
        }
        if (k < sig.size() && t[sig[k]].isPunct(')'))
            break;
        ++k; // past ","
    }
    // Nothing when the table has no such column.
    if (!found)
        return std::nullopt;
    return Join(t);
}

QStringList SplitKeyExpression(const QString& key) {
    QStringList parts;
    QString current;
    int depth = 0;
    // A ";" separates only at parenthesis depth 0 and outside strings; each part is trimmed, empty
    // parts are dropped and the rest go through Rewrite, so a LEFT( call in a key becomes mx_left.
    for (const Token& tok : Tokenize(key)) {
        if (tok.isPunct('('))
            ++depth;
        else if (tok.isPunct(')'))
            --depth;
        if (depth == 0 && tok.isPunct(';')) {
            parts.append(current);
            current.clear();
        } else {
            current += tok.text;
        }
    }
    parts.append(current);
    QStringList out;
    for (const QString& p : parts)
        if (!p.trimmed().isEmpty())
            out.append(Rewrite(p.trimmed()));
    return out;
}

std::optional<QString> WithRowId(const QString& sql, const QString& alias) {
    QList<Token> t = Tokenize(sql);
    const QList<int> sig = significantIndexes(t);
    if (sig.isEmpty() || !t[sig[0]].is("SELECT"))
        return std::nullopt;
    int at = sig[0];
    // A DISTINCT select is refused, since a row id column would make every row distinct.
    if (sig.size() > 1 && t[sig[1]].is("DISTINCT"))
        return std::nullopt;
    if (sig.size() > 1 && t[sig[1]].is("ALL"))
        at = sig[1];
    // The row id becomes the first column, after SELECT or SELECT ALL: SELECT a FROM t with alias
    // id becomes SELECT rowid AS "id", a FROM t.
    t[at].text += QStringLiteral(" rowid AS ") + QuoteName(alias) + u',';
    return Join(t);
}

} // namespace SqlDialect
