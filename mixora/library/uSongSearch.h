// The song grid's search, sort and filter state and the statements made from it: the playlist
// part (BuildPlayListQuery), the quick search, the order, the fallback and the artist lookup.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// One sort of the grid: its name (the SortField value), its ORDER BY expressions and the
// settings key of its column set.
struct TSortDefinition {
    QString Name;
    QString Order;     // SortOrder: the first ORDER BY expression
    QString Then;      // SortThen: further expressions, starting with a comma, or empty
    QString ColumnKey; // settings key of the sort's column set
    bool MenuSort;     // started from the menu and always descending
};

// Every sort, buttons first, then the menu sorts.
const std::vector<TSortDefinition>& SortTable();
// The sort of that name (without regard to case), or null.
const TSortDefinition* FindSort(const QString& name);
// The settings key of a sort's column set ("SubGenre" shares GenreColumns); empty for an
// unknown sort.
QString ColumnSetKey(const QString& sortField);
// A sort button's state after a click on it: 1 (ascending) becomes 2 (descending), anything
// else (0 not active, 2) becomes 1.
int NextSortButtonState(int previous);

// Statement text helpers; keywords are recognised outside string literals, quoted names and
// comments, and outside parentheses (a sub-select's ORDER BY is not the statement's).
namespace SongStatement {
// The statement has an ORDER BY of its own.
bool HasOrderBy(const QStringList& lines);
// Puts a condition that starts with "And " into the statement: before its ORDER BY (followed
// by a blank), else as a new last line. A statement without a WHERE gets the condition as its
// WHERE; a WHERE that combines terms with OR is put in parentheses first, so that the
// condition narrows all of it.
QStringList AddCondition(const QStringList& lines, const QString& condition);
} // namespace SongStatement

// The main window's search state and the statements of the song grid.
class TSongSearch {
public:
    QString SortField = QStringLiteral("Artist");
    QString SortOrder = QStringLiteral("Lower(Artist)");
    QString SortThen = QStringLiteral(" ,Lower(Title) ");
    int SortDirection = 1; // 1 ascending, anything else descending
    // The quick-search text without a leading "~"; SoundexSearch tells whether it had one.
    QString SearchText;
    bool SoundexSearch = false;
    QString TypeAheadText;
    QString LastLookupArtist;
    QString RememberedGUID;

    // The number of songs the search index finds for a MATCH expression, counted up to limit;
    // -1 when the database has no index in step. Unset: the statements never use the index.
    std::function<qint64(const QString& match, qint64 limit)> CountIndexMatches;
    // A search narrowed by the index reads its matches and sorts them; one that matches more
    // songs than this reads the songs in the grid's order instead, which finds a first screen
    // of them sooner.
    static constexpr qint64 PreFilterLimit = 2000;

    // SortField, SortOrder and SortThen from the sort table; false for an unknown name.
    bool ApplySort(const QString& name);
    // Takes the search edit's text.
    void SetSearchEditText(const QString& text);

    // The lines of the statement of a playlist, without search and without order. A filter
    // starting with "*" is a complete statement of its own.
    void BuildPlayListQuery(const QString& playListID, const QString& filter, QStringList& lines);
    // The LIKE pattern of the quick search: the search text lower-cased between "%" signs, or
    // only after one when the text ends with "." (which is dropped).
    QString SearchPattern() const;
    // The quick-search condition ("And ( ... ) "), empty without search text.
    QString SearchCondition() const;
    // The condition that narrows the quick search of a playlist's statement to the search
    // index's matches; empty when the index cannot narrow it (no index, a sound-alike search, a
    // run of fewer than three characters, a complete statement of the playlist's own, too many
    // matches).
    QString SearchPreFilter(const QString& filter) const;
    // The whole grid statement: playlist, search and order.
    QStringList GridStatement(const QString& playListID, const QString& filter);
    // What the grid shows when its statement fails.
    static QStringList FallbackStatement();

    // The artist the lookup grid looks for: cut before " FEAT " or else " VS ", its quotes
    // doubled, lower-cased.
    static QString LookupArtist(const QString& artist);
    // The lookup statement for the current row's artist, remembering that artist; empty when
    // the lookup grid already shows it.
    QString LookupStatement(const QString& artist, bool soundex);

private:
    // The artist cut as LookupArtist does it, lower-cased, its quotes not yet doubled.
    static QString LookupName(const QString& artist);
    // The index narrows a search for match to few enough songs.
    bool WorthPreFilter(const QString& match) const;
};
