// The query builder's conditions: five groups of settings (genres, sub-genres, year, BPM and
// file name) turned into a WHERE fragment on the song table, and such a fragment read back into
// the groups. Pure text work; the dialog TfrmQueryBuilder only shows a TQueryConditions.
#pragma once

#include <QString>
#include <QStringList>

// What every group has: "Not equal" unchecked means Positive.
class TQueryHelper {
public:
    virtual ~TQueryHelper() = default;
    bool Positive = true;
    // The group's part of the condition; empty when it has nothing to contribute.
    virtual QString BuildQuery() const = 0;
};

// A check list of names: "Lower(Genre) in ('pop','rock')". Names are written lower-cased with
// their single quotes doubled.
class TGenre : public TQueryHelper {
public:
    explicit TGenre(const QString& fieldName) : FieldName(fieldName) {}
    QString FieldName;
    QStringList Values; // the checked names, in the order of the check list
    QString BuildQuery() const override;
    // Sets Values to the names of `available` that the condition lists (compared without
    // regard to case, spelled and ordered as in `available`) and Positive from its "NOT".
    void ReadQuery(const QString& condition, const QStringList& available);
};

// Year and BPM: an operator with one or two numbers. The numbers are written as quoted texts,
// as the columns hold them.
class TNumberQuery : public TQueryHelper {
public:
    enum { OpEqual, OpNotEqual, OpGreater, OpSmaller, OpGreaterEqual, OpSmallerEqual, OpBetween };
    TNumberQuery(const QString& fieldName, bool likeForEqual)
        : FieldName(fieldName), LikeForEqual(likeForEqual) {}
    QString FieldName;
    qint32 From = 0;
    qint32 To = 0;
    int Operator = -1; // index into NumberOperators(); -1 none
    bool LikeForEqual = false;
    QString BuildQuery() const override;
    // From, To, Operator and Positive from the condition; From and To are 0 and the operator
    // is unchanged when the condition has no part on this field.
    void ReadQuery(const QString& condition);
};

// The file name: an operator and a text. A single quote in the text is stored as "||".
class TStringQuery : public TQueryHelper {
public:
    enum { OpEqual, OpNotEqual, OpBeginsWith, OpEndsWith, OpContains };
    explicit TStringQuery(const QString& fieldName) : FieldName(fieldName) {}
    QString FieldName;
    int Operator = -1; // index into StringOperators(); -1 none
    QString Value;     // as the user typed it
    QString BuildQuery() const override;
    void ReadQuery(const QString& condition);
};

// The operator lists as the dialog shows them.
QStringList NumberOperators();
QStringList StringOperators();

// All five groups of one dialog.
struct TQueryConditions {
    TGenre Genre{QStringLiteral("Genre")};
    TGenre SubGenre{QStringLiteral("SubGenre")};
    TNumberQuery Year{QStringLiteral("YEAR"), false};
    TNumberQuery Bpm{QStringLiteral("BPM"), true};
    TStringQuery FileName{QStringLiteral("FILENAME")};

    // The groups' parts joined by " and "; empty when no group contributes.
    QString Build() const;
    // Every group read back from condition; genres and sub-genres are looked up in the lists
    // the dialog offers.
    void Read(const QString& condition, const QStringList& genres, const QStringList& subGenres);
};

// The dialog's modal results.
enum TQueryBuilderResult { qbrOk = 1, qbrClear = 3, qbrManual = 102 };
