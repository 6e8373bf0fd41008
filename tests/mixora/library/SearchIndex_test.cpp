// The search index: the MATCH expressions made from LIKE patterns, searches that give the same
// songs with and without the index over a generated library, the triggers that keep it in step
// with every change, and the start that builds it when it is missing or out of step.
#include "LibraryFixture.h"
#include "uRecordStruct.h"
#include "uSearchIndex.h"
#include "uSongSearch.h"

#include <random>

namespace {

QString Guid(int n) {
    return QStringLiteral("{%1-0000-4000-8000-000000000000}").arg(n, 8, 10, QChar('0'));
}

// Texts that fold differently under Unicode's rules and under a per-character folding, and
// texts full of LIKE's wildcards and quotes.
const QStringList Words = {
    "Kalomi",      "Σίσυφος",     "ΣΊΣΥΦΟΣ",  "Οδυσσεύς",   "İstanbul",    "ISTANBUL",   "ıstanbul",
    "Diyarbakır",  "Straße",      "STRASSE",  "GROẞE",      "Weiß",        "Don't",      "O'Neil",
    "Rock'n'Roll", "100% Pure",   "50%",      "snake_case", "under_score", "Ärzte",      "ÆON",
    "ǅemal",       "\u212Aelvin", "\uFB01ne", "Ⅻ Suite",    "😀 Smile",     "abc",        "ABC",
    "Abcde",       "Zoë",         "Ñandú",    "naïve",      "Ĳssel",       "Smith",      "Smyth",
    "fine",        "kelvin",      "grosse",   "istanbul",   "x_y%z",       "''quoted''", "a\"b\"c"};

} // namespace

TEST(SearchIndexTest, MatchExpressionsFromLikePatterns) {
    const struct {
        const char* pattern;
        const char* column;
        const char* match;
    } cases[] = {
        {"%abc%", "", "\"abc\""},
        {"%abc", "", "\"abc\""},    // ends with: the index only knows "contains"
        {"%ab%", "", ""},           // too short for a trigram
        {"%a_bcd%", "", "\"bcd\""}, // "_" stands for any one character
        {"%abc%def%", "", "\"abc\" AND \"def\""},
        {"%ab\"cd%", "", "\"ab\"\"cd\""}, // quotes of the match syntax
        {"%o'ne%", "", "\"o'ne\""},       // the SQL quote is doubled only in the statement
        {"%ÄBC%", "", "\"Äbc\""},         // LIKE itself folds A-Z only
        {"%😀a%", "", ""},                 // two characters, three UTF-16 units
        {"%😀ab%", "", "\"😀ab\""},
        {"%", "", ""},
        {"%smith%", "Artist", "Artist : \"smith\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(SearchIndex::MatchFor(QString::fromUtf8(c.pattern), QString::fromUtf8(c.column)),
                  QString::fromUtf8(c.match));
    }
    EXPECT_EQ(SearchIndex::MatchFor(QStringLiteral("%ab") + QChar(0) + QStringLiteral("cde%")), "");
}

class SearchIndexLibraryTest : public LibraryTest {
protected:
    void SetUp() override { Open(); }

    void AddSong(int n, const QVariant& artist, const QVariant& title, const QVariant& memo,
                 bool available = true, bool deleted = false) {
        TAdsQuery q(&Db());
        q.SetSQL("Insert Into MP3 (MP3GUID, Filename, Artist, Title, Memo, Available, Deleted) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?)");
        const QVariant values[] = {
            Guid(n), QStringLiteral("/m/%1.mp3").arg(n), artist, title, memo, available, deleted};
        for (int i = 0; i < 7; ++i)
            q.Bind(i + 1, values[i]);
        q.ExecSQL();
    }

    // The identities the statement finds, sorted (songs that sort alike may come in either
    // order).
    QStringList Found(const QStringList& lines) {
        DataSet().SetPlayListQuery(lines);
        TAdsQuery* q = DataSet().GetDataSet();
        EXPECT_TRUE(q->IsOpen()) << lines.join('\n').toStdString();
        QStringList guids;
        if (q->IsOpen())
            for (q->First(); !q->Eof(); q->Next())
                guids.append(q->FieldByName("MP3GUID").AsString());
        guids.sort();
        return guids;
    }
    QStringList Found(const QString& sql) {
        TAdsQuery q(&Db());
        q.SetSQL(sql);
        q.Open();
        QStringList guids;
        for (; !q.Eof(); q.Next())
            guids.append(q.FieldByName("MP3GUID").AsString());
        guids.sort();
        return guids;
    }

    // A search as the grid runs it with the real index and its limit.
    QStringList Search(const QString& editText, QString* statement = nullptr) {
        TSongSearch search;
        search.CountIndexMatches = [this](const QString& match, qint64 limit) {
            return DataSet().CountIndexMatches(match, limit);
        };
        search.SetSearchEditText(editText);
        const QStringList lines = search.GridStatement("", "");
        if (statement)
            *statement = lines.join('\n');
        return Found(lines);
    }
};

// The heart of it: every search form over a library of awkward texts gives the same songs with
// the index as without it.
TEST_F(SearchIndexLibraryTest, SearchesFindTheSameSongsWithAndWithoutTheIndex) {
    std::mt19937 rng(2024);
    const auto pick = [&rng](const QStringList& from) { return from[rng() % from.size()]; };
    const auto words = [&](int most) {
        QStringList parts;
        for (int i = 0, n = 1 + static_cast<int>(rng() % most); i < n; ++i)
            parts.append(pick(Words));
        return parts.join(' ');
    };
    QStringList texts;
    Exec("BEGIN");
    for (int n = 0; n < 1500; ++n) {
        const QString artist = words(2) + (rng() % 10 == 0 ? " feat " + pick(Words) : QString());
        const QString title = words(3);
        const QVariant memo = rng() % 3 == 0   ? QVariant()
                              : rng() % 2 == 0 ? QVariant(QString())
                                               : QVariant(words(2));
        AddSong(n, artist, title, memo, rng() % 10 != 0, rng() % 10 == 0);
        texts << artist << title << memo.toString();
        if (rng() % 2 == 0)
            Exec(QStringLiteral("Insert into PlayList (PlayListID, MP3GUID) values ('1', '%1')")
                     .arg(Guid(n)));
    }
    Exec("COMMIT");

    QStringList searches = {"abc",     "ABC",    "abc.",   "ab",          "a",        "k",
                            "~kalomi", "~Smith", "~abc",   "'",           "o'n",      "don't",
                            "100%",    "0%",     "%",      "_",           "e_c",      "snake_",
                            "s_a",     "%pure",  "_%_",    "ss",          "straße",   "STRASSE",
                            "strasse", "große",  "GROSSE", "weiß.",       "σίσυφος",  "ΣΊΣΥΦΟΣ",
                            "σισ",     "ύσσ",    "ος.",    "İstanbul",    "istanbul", "ISTANBUL",
                            "ıst",     "i̇st",    "kır.",   "ärz",         "ÄRZ",      "ﬁne",
                            "fine",    "kelvin", "\u212A", "\u212Aelvin", "😀 s",      "ⅻ",
                            "ⅻ s",     "ǆem",    "ǅem",    "Ǆem",         "zoë.",     ".",
                            "..",      "a.",     "abc..",  "  ",          "   ",      "'''",
                            "\"ab\"",  "a\"b",   "x_y%",   "y%z.",        "'quoted'", "ĳs"};
    // Pieces of the library's own texts, in several cases, some with wildcards or as "ends
    // with" or sound-alike searches.
    for (int i = 0; i < 250; ++i) {
        const QList<uint> cps = pick(texts).toUcs4();
        if (cps.isEmpty())
            continue;
        const qsizetype from = rng() % cps.size();
        const qsizetype count = 1 + rng() % qMin<qsizetype>(8, cps.size() - from);
        QString piece =
            QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData() + from), count);
        switch (rng() % 4) {
        case 0:
            piece = piece.toUpper();
            break;
        case 1:
            piece = piece.toLower();
            break;
        default:
            break;
        }
        if (rng() % 8 == 0 && piece.size() > 2)
            piece[rng() % piece.size()] = rng() % 2 ? QChar('_') : QChar('%');
        if (rng() % 4 == 0)
            piece += '.';
        if (rng() % 10 == 0)
            piece.prepend('~');
        searches.append(piece);
    }

    int narrowed = 0;
    int narrowedWithSongs = 0;
    for (const QString& text : searches) {
        for (const QString& id : {QString(), QStringLiteral("1")}) {
            SCOPED_TRACE(
                QStringLiteral("search \"%1\" in playlist \"%2\"").arg(text, id).toStdString());
            TSongSearch plain;
            plain.SetSearchEditText(text);
            TSongSearch indexed;
            // The index narrows whenever it can, however many songs it finds.
            indexed.CountIndexMatches = [this](const QString& match, qint64 limit) {
                return DataSet().CountIndexMatches(match, limit) >= 0 ? 0 : -1;
            };
            indexed.SetSearchEditText(text);
            const QStringList withIndex = indexed.GridStatement(id, "");
            const QStringList withoutIndex = plain.GridStatement(id, "");
            ASSERT_FALSE(withoutIndex.join('\n').contains("MP3Search"));
            const QStringList expected = Found(withoutIndex);
            EXPECT_EQ(Found(withIndex), expected) << withIndex.join('\n').toStdString();
            if (withIndex.join('\n').contains("MP3Search")) {
                ++narrowed;
                narrowedWithSongs += expected.isEmpty() ? 0 : 1;
            }
        }
    }
    // Most searches went through the index, and most of those found songs.
    EXPECT_GT(narrowed, 200);
    EXPECT_GT(narrowedWithSongs, 150);

    // The artist lookup, for every artist of the library.
    int lookupsNarrowed = 0;
    for (const QString& artist : Select("Select distinct Artist from MP3")) {
        SCOPED_TRACE(artist.toStdString());
        TSongSearch plain;
        TSongSearch indexed;
        indexed.CountIndexMatches = [this](const QString& match, qint64 limit) {
            return DataSet().CountIndexMatches(match, limit) >= 0 ? 0 : -1;
        };
        const QString withIndex = indexed.LookupStatement(artist, false);
        lookupsNarrowed += withIndex.contains("MP3Search") ? 1 : 0;
        EXPECT_EQ(Found(withIndex), Found(plain.LookupStatement(artist, false)))
            << withIndex.toStdString();
    }
    EXPECT_GT(lookupsNarrowed, 100);
}

TEST_F(SearchIndexLibraryTest, TheNextKeystrokeSeesEverySongAddedChangedOrRemoved) {
    AddSong(1, "Kalomi", "First", QVariant());
    QString statement;
    EXPECT_EQ(Search("zanzibar", &statement), QStringList());
    EXPECT_TRUE(statement.contains("MP3Search")) << statement.toStdString();

    // Imported.
    AddSong(2, "Zanzibar Trio", "Straße", "ΣΊΣΥΦΟΣ");
    EXPECT_EQ(Search("zanzibar"), QStringList{Guid(2)});
    EXPECT_EQ(Search("STRASSE"), QStringList());
    EXPECT_EQ(Search("straße."), QStringList{Guid(2)});
    // Lower-cased as a whole word or as typed, the last sigma differs: "σίσυφο" is in both.
    EXPECT_EQ(Search("σίσυφο", &statement), QStringList{Guid(2)});
    EXPECT_TRUE(statement.contains("MP3Search"));

    // Saved with a new artist (every field is written again), a new memo, then a title alone.
    TRecordStruct song;
    ASSERT_TRUE(DataSet().FillRecordStruct(Guid(2), song, false, false));
    song.Artist = "Quelqu'un";
    DataSet().UpdateRecord(song, false);
    EXPECT_EQ(Search("zanzibar"), QStringList());
    EXPECT_EQ(Search("quelqu'un"), QStringList{Guid(2)});
    EXPECT_EQ(Search("straße"), QStringList{Guid(2)}) << "the title stays found";
    Exec("Update MP3 set Memo = 'Nederlands' where MP3GUID = '" + Guid(2) + "'");
    EXPECT_EQ(Search("σίσυφο"), QStringList());
    EXPECT_EQ(Search("nederlands"), QStringList{Guid(2)});
    Exec("Update MP3 set Genre = 'Pop', Title = NULL where MP3GUID = '" + Guid(2) + "'");
    EXPECT_EQ(Search("straße"), QStringList());
    EXPECT_EQ(Search("quelqu'un"), QStringList{Guid(2)});

    // Removed.
    Exec("Delete from MP3 where MP3GUID = '" + Guid(2) + "'");
    EXPECT_EQ(Search("quelqu'un"), QStringList());
    EXPECT_EQ(Search("nederlands"), QStringList());
    EXPECT_EQ(Search("kalomi"), QStringList{Guid(1)});

    // An import: many songs in one transaction, taken into the index at its end.
    Exec("BEGIN");
    for (int n = 10; n < 20; ++n)
        AddSong(n, QStringLiteral("Batch %1").arg(n), "Song", QVariant());
    Exec("COMMIT");
    DataSet().AfterManyChanges();
    EXPECT_EQ(Select("Select Count(*) from MP3SearchQueue"), QStringList{"0"});
    EXPECT_EQ(Search("batch 15", &statement), QStringList{Guid(15)});
    EXPECT_TRUE(statement.contains("MP3Search"));
    EXPECT_EQ(Search("quelqu'un"), QStringList()) << "a new song in the row of a removed one";

    // The newest song removed and another added before the next keystroke: the new one gets
    // the same row id.
    AddSong(30, "Topmost", "Song", QVariant());
    EXPECT_EQ(Search("topmost"), QStringList{Guid(30)});
    Exec("Delete from MP3 where MP3GUID = '" + Guid(30) + "'");
    AddSong(31, "Reborn", "Song", QVariant());
    EXPECT_EQ(Select("Select Count(*) from MP3 where rowid = (Select max(rowid) from MP3) and "
                     "MP3GUID = '" +
                     Guid(31) + "'"),
              QStringList{"1"});
    EXPECT_EQ(Search("topmost"), QStringList());
    EXPECT_EQ(Search("reborn"), QStringList{Guid(31)});
}

TEST_F(SearchIndexLibraryTest, StartBuildsTheIndexWhenItIsMissingOrOutOfStep) {
    for (int n = 1; n <= 5; ++n)
        AddSong(n, QStringLiteral("Artist %1").arg(n), "Song", QVariant());
    // A song removed from the middle: the start's pack keeps the other songs' row ids, so
    // the index stays in step and is not built again.
    Exec("Delete from MP3 where MP3GUID = '" + Guid(2) + "'");
    progress.clear();
    Open();
    EXPECT_FALSE(progress.contains("Build search index")) << progress.join(", ").toStdString();
    EXPECT_TRUE(SearchIndex::InStep(Db()));
    EXPECT_EQ(Search("artist 3"), QStringList{Guid(3)});

    // A writer that knew nothing of the index: the table and its triggers gone, songs added
    // and changed behind its back.
    Exec("Drop Trigger MP3Search_Delete");
    Exec("Drop Trigger MP3Search_Update");
    AddSong(6, "Newcomer", "Song", QVariant());
    Exec("Update MP3 set Artist = 'Renamed' where MP3GUID = '" + Guid(3) + "'");
    EXPECT_FALSE(SearchIndex::InStep(Db()));
    progress.clear();
    Open();
    EXPECT_TRUE(progress.contains("Build search index"));
    EXPECT_TRUE(SearchIndex::InStep(Db()));
    EXPECT_EQ(Search("newcomer"), QStringList{Guid(6)});
    EXPECT_EQ(Search("renamed"), QStringList{Guid(3)});
    EXPECT_EQ(Search("artist 3"), QStringList());

    Exec("Drop Table MP3Search");
    EXPECT_EQ(DataSet().CountIndexMatches("\"new\"", 10), -1) << "the index went away";
    Open();
    EXPECT_EQ(DataSet().CountIndexMatches("\"new\"", 10), 1);
    EXPECT_TRUE(ErrorLog().isEmpty()) << ErrorLog().toStdString();
}

TEST_F(SearchIndexLibraryTest, WhileAnotherProgramWritesTheSearchGoesOnWithoutTheIndex) {
    AddSong(1, "Waiting", "Song", QVariant()); // queued for the index
    TAdsConnection other;
    other.SetConnectPath(folder.path());
    other.Execute("BEGIN IMMEDIATE");
    // The queue cannot be taken in now: the index is not trusted, every song is read.
    EXPECT_EQ(DataSet().CountIndexMatches("\"waiting\"", 10), -1);
    QString statement;
    EXPECT_EQ(Search("waiting", &statement), QStringList{Guid(1)});
    EXPECT_FALSE(statement.contains("MP3Search"));
    other.Execute("COMMIT");
    EXPECT_EQ(DataSet().CountIndexMatches("\"waiting\"", 10), 1);
    EXPECT_EQ(Search("waiting", &statement), QStringList{Guid(1)});
    EXPECT_TRUE(statement.contains("MP3Search"));
}
