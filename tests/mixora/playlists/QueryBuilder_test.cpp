// The query builder's conditions: the texts it builds, what they find in a real song database,
// and reading them back so that building again gives the same text.
#include "LibraryFixture.h"
#include "uQueryBuilder.h"

#include <functional>
#include <memory>
#include <vector>

namespace {

// The spellings Read maps lowercase condition values back to. A value not in the list, such as
// "unknown", is dropped.
const QStringList kGenres = {QStringLiteral("Pop"), QStringLiteral("Rock"),
                             QStringLiteral("Rock'n'Roll"), QStringLiteral("Jazz")};
// The same mapping for sub-genres.
const QStringList kSubGenres = {QStringLiteral("House"), QStringLiteral("Disco")};

class QueryBuilderTest : public LibraryTest {
protected:
    // The five songs cover what the conditions must handle: a NULL and an empty sub-genre, quotes
    // in a genre and a path, a BPM of 120.5, and a path that really holds "||".
    void SetUp() override {
        Open();
        // name, genre, sub-genre (NULL, empty or a name), year, BPM, file name
        const char* const songs[][6] = {
            {"pop90", "Pop", nullptr, "1990", "120", "/music/pop/a.mp3"},
            {"rock95", "Rock", "", "1995", "128", "/music/rock/b.mp3"},
            {"rnr57", "Rock'n'Roll", "House", "1957", "120.5", "/music/abba (gold)/c.mp3"},
            {"jazz2001", "Jazz", "Disco", "2001", "95", "/music/it's/d.mp3"},
            {"house2010", "Pop", "house", "2010", "124", "/music/it||s/e.mp3"},
        };
        // Text fields go through Quote. A NULL sub-genre is written unquoted so the column is
        // really NULL.
        for (const auto& s : songs)
            Exec(QStringLiteral("Insert Into MP3 (MP3GUID, Title, Genre, SubGenre, Year, BPM, "
                                "Filename, Available, Deleted) Values ('%1', '%1', '%2', %3, "
                                "'%4', '%5', '%6', True, False)")
                     .arg(QLatin1String(s[0]), Quote(s[1]),
                          s[2] ? QLatin1Char('\'') + Quote(s[2]) + QLatin1Char('\'')
                               : QStringLiteral("NULL"),
                          QLatin1String(s[3]), QLatin1String(s[4]), Quote(s[5])));
    }
    // Doubles each single quote, the SQL way of putting one inside a literal: Rock'n'Roll becomes
    // Rock''n''Roll.
    static QString Quote(const char* text) {
        return QString::fromUtf8(text).replace(u'\'', QLatin1String("''"));
    }
    // The titles the condition finds, in title order. "||" is the stored form of a quote in
    // a file name condition; the playlist turns it back into a doubled quote before running.
    QStringList Found(QString condition) {
        // A part "%/it||s/%" runs as "%/it''s/%", which finds "/music/it's/d.mp3" but not the file
        // whose name truly holds "||".
        condition.replace(QLatin1String("||"), QLatin1String("''"));
        return Select(
            QStringLiteral("Select Title from MP3 where %1 order by Title").arg(condition));
    }
};

} // namespace

TEST_F(QueryBuilderTest, BuildsTheConditionsAndTheyFindTheRightSongs) {
    TQueryConditions q;
    // With no group set, Build gives an empty string.
    EXPECT_EQ(q.Build(), QString());

    const struct {
        const char* what;
        std::function<void(TQueryConditions&)> set;
        const char* condition;
        QStringList found;
    } cases[] = {
        {"year from 1995 to 1990",
         [](auto& q) {
             q.Year.Operator = TNumberQuery::OpBetween;
             q.Year.From = 1995;
             // From is above To, and Build puts the smaller bound first: BETWEEN '1990' AND
             // '1995'.
             q.Year.To = 1990;
         },
         "(YEAR BETWEEN '1990' AND '1995')",
         {"pop90", "rock95"}},
        {"only the to edit, greater than",
         [](auto& q) {
             q.Year.Operator = TNumberQuery::OpGreater;
             // Only To is set and From stays 0; greater-than then uses To.
             q.Year.To = 2000;
         },
         "YEAR > '2000'",
         {"house2010", "jazz2001"}},
        {"BPM equal",
         [](auto& q) {
             q.Bpm.Operator = TNumberQuery::OpEqual;
             // Positive equal becomes a like prefix, so 120.5 matches as well.
             q.Bpm.From = 120;
         },
         "BPM like '120%'",
         {"pop90", "rnr57"}},
        {"BPM equal, not",
         [](auto& q) {
             q.Bpm.Operator = TNumberQuery::OpEqual;
             q.Bpm.From = 120;
             // Negated equal becomes an exact <>. So 120.5 differs from 120, and rnr57 is found by
             // both this and the positive form.
             q.Bpm.Positive = false;
         },
         "BPM <> '120'",
         {"house2010", "jazz2001", "rnr57", "rock95"}},
        {"genres, not equal",
         [](auto& q) {
             q.Genre.Values = QStringList{QStringLiteral("Pop"), QStringLiteral("Rock")};
             // Values are lowercased and compared through Lower(Genre).
             q.Genre.Positive = false;
         },
         "Lower(Genre) NOT in ('pop','rock')",
         {"jazz2001", "rnr57"}},
        {"a genre with a quote",
         [](auto& q) { q.Genre.Values = QStringList{QStringLiteral("Rock'n'Roll")}; },
         "Lower(Genre) in ('rock''n''roll')",
         {"rnr57"}},
        {"sub-genre: also none, NULL or empty",
         [](auto& q) { q.SubGenre.Values = QStringList{QStringLiteral("House")}; },
         "(Lower(SubGenre) in ('house') or (SubGenre is NULL) or (SubGenre = ''))",
         {"house2010", "pop90", "rnr57", "rock95"}},
        {"file name with an apostrophe",
         [](auto& q) {
             q.FileName.Operator = TStringQuery::OpContains;
             // The value is lowercased and its quote stored as "||", which Found turns back before
             // running.
             q.FileName.Value = QStringLiteral("/IT'S/");
         },
         "Lower(FILENAME) Like '%/it||s/%'",
         {"jazz2001"}},
        {"two parts joined",
         [](auto& q) {
             q.Genre.Values = QStringList{QStringLiteral("Pop")};
             q.FileName.Operator = TStringQuery::OpBeginsWith;
             q.FileName.Value = QStringLiteral("/music/pop");
         },
         "Lower(Genre) in ('pop') and Lower(FILENAME) Like '/music/pop%'",
         {"pop90"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh object for each case, so no group carries over from the previous one.
        TQueryConditions q;
        c.set(q);
        const QString condition = q.Build();
        EXPECT_EQ(condition, QString::fromUtf8(c.condition));
        EXPECT_EQ(Found(condition), c.found);
    }
}

// Every operator of every group, positive and negated: read back and built again, the
// condition is the same text, and it still runs.
TEST_F(QueryBuilderTest, BuildReadBuildIsTheIdentity) {
    // Every combination is kept alive so the second loop can build, read and run each one.
    std::vector<std::unique_ptr<TQueryConditions>> owned;
    auto add = [&](auto set) {
        owned.push_back(std::make_unique<TQueryConditions>());
        set(*owned.back());
    };
    for (bool positive : {true, false}) {
        // Walks all number operators by value from OpEqual to OpBetween, for Year and Bpm through
        // a pointer to member.
        for (int op = TNumberQuery::OpEqual; op <= TNumberQuery::OpBetween; ++op)
            for (TNumberQuery TQueryConditions::*field :
                 {&TQueryConditions::Year, &TQueryConditions::Bpm})
                add([&](TQueryConditions& q) {
                    (q.*field).Operator = op;
                    (q.*field).From = 120;
                    (q.*field).To = 1995;
                    (q.*field).Positive = positive;
                });
        // The file name holds spaces, parentheses and an apostrophe, and all of them must survive
        // Read.
        for (int op = TStringQuery::OpEqual; op <= TStringQuery::OpContains; ++op)
            add([&](TQueryConditions& q) {
                q.FileName.Operator = op;
                q.FileName.Value = QStringLiteral("/music/abba (gold)/it's");
                q.FileName.Positive = positive;
            });
        // All five groups at once. The file name contains the words bpm and year plus quotes, so
        // Read must not take them for other parts.
        add([&](TQueryConditions& q) {
            q.Genre.Values = QStringList{QStringLiteral("Rock'n'Roll"), QStringLiteral("Jazz")};
            q.Genre.Positive = positive;
            q.SubGenre.Values = QStringList{QStringLiteral("Disco")};
            q.SubGenre.Positive = positive;
            q.Year.Operator = TNumberQuery::OpBetween;
            q.Year.From = 1990;
            q.Year.To = 2000;
            q.Bpm.Operator = TNumberQuery::OpEqual;
            q.Bpm.From = 128;
            q.FileName.Operator = TStringQuery::OpContains;
            q.FileName.Value = QStringLiteral("bpm 'x' year ");
        });
    }
    for (const auto& q : owned) {
        const QString condition = q->Build();
        SCOPED_TRACE(condition.toStdString());
        ASSERT_FALSE(condition.isEmpty());
        TQueryConditions back;
        // The two lists let Read turn lowercase values back into the listed spellings.
        back.Read(condition, kGenres, kSubGenres);
        EXPECT_EQ(back.Build(), condition);
        // The error log is compared before and after the query, since only a failing query matters
        // here.
        const QString before = ErrorLog();
        Found(condition); // runs without a database error
        EXPECT_EQ(ErrorLog(), before);
    }
}

TEST_F(QueryBuilderTest, ReadsBackWhatTheControlsShow) {
    TQueryConditions q;
    q.Read(QStringLiteral("Lower(Genre) NOT in ('rock''n''roll','jazz','unknown') and "
                          "BPM like '120%' and Lower(FILENAME) = '/music/abba (gold)/it||s'"),
           kGenres, kSubGenres);
    // Lowercase values regain the listed spelling, the doubled quote is undone, and "unknown",
    // which is not in kGenres, is left out.
    EXPECT_EQ(q.Genre.Values, (QStringList{QStringLiteral("Rock'n'Roll"), QStringLiteral("Jazz")}));
    EXPECT_FALSE(q.Genre.Positive);
    EXPECT_TRUE(q.SubGenre.Values.isEmpty());
    EXPECT_EQ(q.Bpm.Operator, TNumberQuery::OpEqual);
    // like '120%' reads back as equal with From 120.
    EXPECT_EQ(q.Bpm.From, 120);
    EXPECT_TRUE(q.Bpm.Positive);
    // Groups absent from the condition keep their defaults.
    EXPECT_EQ(q.Year.From, 0);
    EXPECT_EQ(q.FileName.Operator, TStringQuery::OpEqual);
    // The stored "||" comes back as one apostrophe.
    EXPECT_EQ(q.FileName.Value, QStringLiteral("/music/abba (gold)/it's"));

    // A hand-written condition: the parts that are recognised, upper-case forms and all.
    q.Read(QStringLiteral("UPPER(GENRE) in ('POP') and Artist = 'Year 2000' and "
                          "(YEAR NOT BETWEEN '1980' AND 'x')"),
           kGenres, kSubGenres);
    // UPPER(GENRE) is recognised and POP is mapped to Pop. The Artist part is ignored, and its
    // "Year 2000" is not taken as a year.
    EXPECT_EQ(q.Genre.Values, QStringList{QStringLiteral("Pop")});
    EXPECT_EQ(q.Year.Operator, TNumberQuery::OpBetween);
    EXPECT_FALSE(q.Year.Positive);
    EXPECT_EQ(q.Year.From, 1980);
    EXPECT_EQ(q.Year.To, 0); // not a number
    // Read starts from empty: the file name and BPM of the first Read are gone.
    EXPECT_TRUE(q.FileName.Value.isEmpty());
    // With To at 0, Build writes From for both bounds, and the unrecognised Artist part is not
    // rebuilt.
    EXPECT_EQ(q.Build(), QStringLiteral("Lower(Genre) in ('pop') and (YEAR NOT BETWEEN '1980' "
                                        "AND '1980')"));
}
