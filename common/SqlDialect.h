// The SQL dialect of the system's statements turned into SQL that SQLite runs:
// SELECT TOP n, the INSERT() and Left() functions, AutoInc columns, per-table index
// names, multi-clause ALTER TABLE. Pure text to text; the connection applies it.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace SqlDialect {

struct Token {
    enum Kind { Space, Comment, Word, Number, String, QuotedName, Parameter, Punct };
    Kind kind;
    QString text;

    bool is(const char* word) const; // a Word equal to word, ignoring case
    bool isPunct(char c) const { return kind == Punct && text.size() == 1 && text[0] == c; }
    bool significant() const { return kind != Space && kind != Comment; }
};

// Splits SQL text into tokens; joining the texts gives the input back unchanged.
// String literals ('it''s'), quoted names ("x", [x], `x`) and comments are single
// tokens, so nothing inside them is ever rewritten.
QList<Token> Tokenize(const QString& sql);
QString Join(const QList<Token>& tokens);

// The name a Word or QuotedName token stands for, without quotes.
QString NameOf(const Token& token);
// A name as a double-quoted SQL identifier.
QString QuoteName(const QString& name);
// A value for the inside of a single-quoted SQL text literal: its single quotes doubled.
QString QuoteText(const QString& text);

// True when text holds nothing but blanks, comments and semicolons.
bool OnlyTrivia(const QString& text);

// The collation of text columns: case-insensitive order first, exact bytes to break
// ties. Names that differ only in case sort next to each other (the duplicate
// clean-ups rely on that) while "=" still compares exactly. Registered with the
// SQL functions on every connection.
inline constexpr const char* TextCollation = "MXTEXT";

// A column's type (and constraints) as written, with the text collation added when
// it is a text type without a collation of its own.
QString WithTextCollation(const QString& typeAndConstraints);

// The statement as SQLite accepts it:
// - SELECT [DISTINCT] TOP n ...        -> SELECT [DISTINCT] ... LIMIT n (also in sub-selects)
// - INSERT( / Left( as functions     -> mx_insert( / mx_left(  (INSERT INTO, LEFT JOIN stay)
// - CREATE TABLE ... x AutoInc         -> x INTEGER PRIMARY KEY AUTOINCREMENT
//   and text columns (Char(n)) get COLLATE MXTEXT
// - CREATE [UNIQUE] INDEX name ON t    -> the index named PhysicalIndexName(t, name);
//   a trailing PAGESIZE n is dropped (SQLite has one page size per database file)
QString Rewrite(const QString& sql);

// Index names belong to their table (two tables may each have an idxArtist), but
// SQLite keeps one name space per database: the stored name is "<table>.<index>".
QString PhysicalIndexName(const QString& table, const QString& index);
// The index name the system knows, from the stored one (unchanged when not qualified).
QString LogicalIndexName(const QString& table, const QString& physical);

struct AlterClause {
    enum Kind { AddColumn, DropColumn, AlterColumn };
    Kind kind;
    QString column;  // the column added or dropped; the old name for AlterColumn
    QString newName; // AlterColumn only
    QString type;    // AddColumn and AlterColumn: the declared type as written
    QString text;    // the clause as written, for error messages
};

struct AlterTable {
    QString table;
    QList<AlterClause> clauses;
};

// ALTER TABLE t made of ADD [COLUMN], DROP [COLUMN] and ALTER [COLUMN] old new type
// clauses (any number, optionally separated by commas); nullopt for any other
// statement, which then goes to SQLite as it stands.
std::optional<AlterTable> ParseAlterTable(const QString& sql);

// The CREATE TABLE text of a table with one column renamed and/or retyped and the
// table itself renamed to newTable; every other part of the text is kept as it is.
// nullopt when the column is not found in the text.
std::optional<QString> ChangeColumnInCreate(const QString& createSql, const QString& column,
                                            const QString& newName, const QString& newType,
                                            const QString& newTable);

// An index key expression "Lower(Album);Track;Lower(Artist)" as the parts of an
// index column list, each rewritten like a statement.
QStringList SplitKeyExpression(const QString& key);

// A SELECT with the row id of its table as an extra first column, so a live row set
// can delete the row it stands on. nullopt when sql is not a plain SELECT (a
// DISTINCT row has no single row id).
std::optional<QString> WithRowId(const QString& sql, const QString& alias);

} // namespace SqlDialect
