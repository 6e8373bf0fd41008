// Play formats: storage in the settings file, the active format at a moment, the rotation, the
// genre weaver, skipping playlists and the display texts.
#include "IniFile.h"
#include "ProgramRandom.h"
#include "TempDir.h"
#include "uMessages.h"
#include "uPlayformat.h"

#include <QMap>
#include <gtest/gtest.h>

namespace {

// A format in its stored form: window start-end, weekdays, date range, items "desc|value".
QString Format(const QString& name, const QString& start, const QString& end, const QString& days,
               const QString& begin = {}, const QString& last = {},
               const QStringList& items = {QStringLiteral("i|All")}, const QString& playlist = {},
               const QString& weaver = QStringLiteral("0|0|0|")) {
    // Fields are joined with "|" in the stored order name, start, end, days, weaver, begin, last,
    // playlist, and the weaver itself is "enabled|min|max|genre". Each item follows after "^". So
    // Format("A", "10:00:00", "12:00:00", "") gives "A|10:00:00|12:00:00||0|0|0||||^i|All": a
    // disabled weaver, no dates and no playlist.
    QString text = QStringList{name, start, end, days, weaver, begin, last, playlist}.join(u'|');
    for (const QString& item : items)
        text += u'^' + item;
    return text;
}

class PlayformatTest : public ::testing::Test {
protected:
    // A fixed seed makes the weaver's drawn intervals the same on every run, so the gaps counted
    // in the weaver test do not vary.
    void SetUp() override { SeedProgramRandom(20261213); }
    // Replaces every format with freshly parsed ones, so each list starts with the position
    // FromText gives it. The weaver countdown belongs to formats and is not reset here, which is
    // why the weaver tests set WeaverCountdown themselves.
    void Use(const QStringList& texts) {
        formats.Formats.clear();
        for (const QString& text : texts)
            formats.Formats.push_back(TPlayformatList::FromText(text));
    }
    // Each call advances the rotation and the weaver countdown, so the list is the sequence of
    // values taken one after another at one fixed moment.
    QStringList Values(int calls, const QDateTime& at) {
        QStringList values;
        for (int i = 0; i < calls; ++i)
            values << formats.NextPlayformatValue(at).Value;
        return values;
    }
    // The moment the formats' clock returns; its weekday is asserted in EachPassChosenByTheMoment.
    QDateTime now{QDate(2026, 12, 14), QTime(9, 0)}; // a Monday
    TPlayformats formats{[this] { return now; }, ProgramRandom()};
};

} // namespace

TEST_F(PlayformatTest, StoresEveryFieldAndReadsItBack) {
    TPlayformatList f;
    f.Description = QStringLiteral("Nacht");
    f.StartTime = QTime(22, 0);
    // Hours are not padded: this end time is stored as "2:00:30", while 22:00 becomes "22:00:00".
    f.EndTime = QTime(2, 0, 30);
    f.Days = QStringLiteral("135");
    // Stored as "-1", as the expected text below shows.
    f.WeaverEnabled = true;
    f.WeaverMin = 3;
    f.WeaverMax = 5;
    f.WeaverGenre = QStringLiteral("Jingle");
    // Year 1900 marks a yearly range; begin after end spans New Year, as the pass and display
    // tests show.
    f.BeginDate = QDate(1900, 12, 20);
    f.EndDate = QDate(1900, 1, 5);
    f.PlaylistID = QStringLiteral("101");
    // Position is not part of the stored text and reads back as 0.
    f.Position = 2;
    for (const auto& [d, v] :
         {std::pair{"Rock", "Rock"}, std::pair{"Q", "Lower(FILENAME) = 'a||b'"}}) {
        f.Items.push_back(std::make_unique<TPlayformatItem>());
        f.Items.back()->Description = QString::fromUtf8(d);
        f.Items.back()->Value = QString::fromUtf8(v);
    }
    const QString text = f.ToText();
    EXPECT_EQ(text, "Nacht|22:00:00|2:00:30|135|-1|3|5|Jingle|1900/12/20|1900/01/05|101"
                    "^Rock|Rock^Q|Lower(FILENAME) = 'a||b'");

    // Through a real settings file and a new start.
    TestFolder folder;
    {
        // The inner scope ends this settings object before the file is opened again, so the reread
        // sees only what UpdateFile wrote.
        IniFile settings(folder.file("mixora.ini"));
        Use({text, Format("Dag", "8:00:00", "18:00:00", "")});
        // Set by hand to check that Save clears it.
        formats.Modified = true;
        formats.Save(settings);
        EXPECT_FALSE(formats.Modified);
        ASSERT_TRUE(settings.UpdateFile());
    }
    IniFile settings(folder.file("mixora.ini"));
    // One key per format, named after its index in the list.
    EXPECT_EQ(settings.ReadSection("Playformat"), (QStringList{"Playformat0", "Playformat1"}));
    TPlayformats loaded([this] { return now; }, ProgramRandom());
    // Loading stored formats leaves Modified false, unlike the empty file in
    // WithoutSavedFormatsTheExampleAnswersAll.
    loaded.Load(settings);
    EXPECT_FALSE(loaded.Modified);
    ASSERT_EQ(loaded.Formats.size(), 2u);
    const TPlayformatList& g = *loaded.Formats[0];
    EXPECT_EQ(g.Description, f.Description);
    EXPECT_EQ(g.StartTime, f.StartTime);
    EXPECT_EQ(g.EndTime, f.EndTime);
    EXPECT_EQ(g.Days, f.Days);
    EXPECT_TRUE(g.WeaverEnabled);
    EXPECT_EQ(g.WeaverMin, 3);
    EXPECT_EQ(g.WeaverMax, 5);
    EXPECT_EQ(g.WeaverGenre, f.WeaverGenre);
    EXPECT_EQ(g.BeginDate, f.BeginDate);
    EXPECT_EQ(g.EndDate, f.EndDate);
    EXPECT_EQ(g.PlaylistID, f.PlaylistID);
    EXPECT_EQ(g.Position, 0);
    ASSERT_EQ(g.Items.size(), 2u);
    EXPECT_EQ(g.Items[1]->Description, "Q");
    EXPECT_EQ(g.Items[1]->Value, "Lower(FILENAME) = 'a||b'");
    EXPECT_EQ(loaded.Formats[1]->Description, "Dag");

    // Saving again replaces the section: one format left, one key.
    loaded.Formats.pop_back();
    // After this save the Playformat1 key from the first save no longer exists.
    loaded.Save(settings);
    EXPECT_EQ(settings.ReadSection("Playformat"), QStringList{"Playformat0"});
}

TEST_F(PlayformatTest, ReadsOlderAndDamagedTexts) {
    const struct {
        const char* text;
        QTime start, end;
        QDate begin, last;
        const char* days;
        bool weaver;
        int min;
        const char* genre;
        const char* playlist;
        int items;
    } cases[] = {
        // regional forms of times and dates, "True", a playlist ID holding "|"
        {"A|22:00|02:00|67|True|4|6|Jingle|20-12-1900|5-1-1900|1|2^x|y", QTime(22, 0), QTime(2, 0),
         QDate(1900, 12, 20), QDate(1900, 1, 5), "67", true, 4, "Jingle", "1|2", 1},
        // a time and a date that do not parse become 0, numbers that are not numbers 0
        {"B|25:99|1:00:00||-1|x|5|J|someday|2026/12/31^x|y^novalue", QTime(0, 0), QTime(1, 0),
         QDate(), QDate(2026, 12, 31), "", true, 0, "J", "", 2},
        // fields are taken only while a further "|" follows (the genre here is not)
        {"Voorbeeld Playformat|0:00:00|0:00:00||0|3|5|Jingle^All|All", QTime(0, 0), QTime(0, 0),
         QDate(), QDate(), "", false, 3, "", "", 1},
        {"", QTime(0, 0), QTime(0, 0), QDate(), QDate(), "", false, 0, "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Every case, the empty text included, yields a list; fields that cannot be read keep
        // their defaults instead of failing the whole text.
        const auto f = TPlayformatList::FromText(QString::fromUtf8(c.text));
        EXPECT_EQ(f->StartTime, c.start);
        EXPECT_EQ(f->EndTime, c.end);
        EXPECT_EQ(f->BeginDate, c.begin);
        EXPECT_EQ(f->EndDate, c.last);
        EXPECT_EQ(f->Days, c.days);
        EXPECT_EQ(f->WeaverEnabled, c.weaver);
        EXPECT_EQ(f->WeaverMin, c.min);
        EXPECT_EQ(f->WeaverGenre, c.genre);
        EXPECT_EQ(f->PlaylistID, c.playlist);
        EXPECT_EQ(int(f->Items.size()), c.items);
    }
    // The item without "|" keeps both texts empty; the next format still loads.
    TestFolder folder;
    // The damaged text of the second case comes first, followed by a short format whose text stops
    // after its end time.
    folder.write("mixora.ini", "[Playformat]\nPlayformat0=" + QByteArray(cases[1].text) +
                                   "\nPlayformat1=C|1:00:00|2:00:00|\n");
    formats.Load(IniFile(folder.file("mixora.ini")));
    ASSERT_EQ(formats.Formats.size(), 2u);
    EXPECT_TRUE(formats.Formats[0]->Items[1]->Value.isEmpty());
    EXPECT_EQ(formats.Formats[1]->EndTime, QTime(2, 0));
}

TEST_F(PlayformatTest, WithoutSavedFormatsTheExampleAnswersAll) {
    TestFolder folder;
    formats.Load(IniFile(folder.file("mixora.ini")));
    // Modified is true because the example comes from no stored key.
    EXPECT_TRUE(formats.Modified);
    ASSERT_EQ(formats.Formats.size(), 1u);
    const TPlayformatList& f = *formats.Formats[0];
    EXPECT_EQ(f.Description, "Voorbeeld Playformat");
    EXPECT_FALSE(f.WeaverEnabled);
    // Minimum 3, maximum 5 and an empty genre are the same values the third text of
    // ReadsOlderAndDamagedTexts yields.
    EXPECT_EQ(f.WeaverMin, 3);
    EXPECT_EQ(f.WeaverMax, 5);
    EXPECT_TRUE(f.WeaverGenre.isEmpty());
    // New Year's midnight, a midday and the last second of the year: a 0:00-0:00 window with no
    // days and no dates covers them all.
    for (const QDateTime& at :
         {QDateTime(QDate(2026, 1, 1), QTime(0, 0)), QDateTime(QDate(2026, 7, 4), QTime(13, 37)),
          QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59))}) {
        EXPECT_EQ(formats.ActivePlayformat(at), &f);
        const TPlayformatValue v = formats.NextPlayformatValue(at);
        EXPECT_EQ(v.Value, "All");
        EXPECT_EQ(v.Description, "All");
    }
}

TEST_F(PlayformatTest, EachPassChosenByTheMoment) {
    const QStringList empty;
    const struct {
        const char* what;
        QStringList formats;
        QDateTime at;
        const char* chosen; // null: none
        // The pass that matched, 0 when nothing is found. The table gives the order: date range
        // with window (1), night window after midnight with the previous day in range (2),
        // whole-day date range (3), weekday with window (4), weekday night after midnight (5),
        // window on every day (6), weekday whole day (7), always (8).
        int pass;
    } cases[] = {
        {"window and date range",
         {Format("A", "10:00:00", "12:00:00", "", "2026/06/01", "2026/06/30")},
         QDateTime(QDate(2026, 6, 10), QTime(11, 0)),
         "A",
         1},
        {"outside the window",
         {Format("A", "10:00:00", "12:00:00", "", "2026/06/01", "2026/06/30")},
         QDateTime(QDate(2026, 6, 10), QTime(12, 1)),
         nullptr,
         0},
        {"night window before midnight on its last day",
         {Format("B", "22:00:00", "2:00:00", "", "2026/07/01", "2026/07/31")},
         QDateTime(QDate(2026, 7, 31), QTime(23, 0)),
         "B",
         1},
        {"night window after midnight, the day before in range",
         {Format("B", "22:00:00", "2:00:00", "", "2026/07/01", "2026/07/31")},
         QDateTime(QDate(2026, 8, 1), QTime(1, 0)),
         "B",
         2},
        {"night window after midnight on its first day",
         {Format("B", "22:00:00", "2:00:00", "", "2026/07/01", "2026/07/31")},
         QDateTime(QDate(2026, 7, 1), QTime(1, 0)),
         nullptr,
         0},
        {"a found format without items passes to the whole-day range",
         {Format("C", "10:00:00", "12:00:00", "", "2026/09/01", "2026/09/30", empty),
          Format("D", "0:00:00", "0:00:00", "", "2026/09/01", "2026/09/30")},
         QDateTime(QDate(2026, 9, 5), QTime(11, 0)),
         "D",
         3},
        {"yearly range",
         {Format("Y", "0:00:00", "0:00:00", "", "1900/06/01", "1900/06/30")},
         QDateTime(QDate(2031, 6, 30), QTime(20, 0)),
         "Y",
         1},
        {"yearly range over New Year, December",
         {Format("E", "0:00:00", "0:00:00", "", "1900/12/20", "1900/01/05")},
         QDateTime(QDate(2026, 12, 31), QTime(15, 0)),
         "E",
         1},
        {"yearly range over New Year, January",
         {Format("E", "0:00:00", "0:00:00", "", "1900/12/20", "1900/01/05")},
         QDateTime(QDate(2027, 1, 2), QTime(15, 0)),
         "E",
         1},
        {"yearly range over New Year, outside",
         {Format("E", "0:00:00", "0:00:00", "", "1900/12/20", "1900/01/05")},
         QDateTime(QDate(2026, 12, 19), QTime(15, 0)),
         nullptr,
         0},
        {"start = end is the whole day",
         {Format("S", "5:00:00", "5:00:00", "", "2026/06/01", "2026/06/30")},
         QDateTime(QDate(2026, 6, 10), QTime(23, 59)),
         "S",
         1},
        {"a stale end date without a begin date",
         {Format("Z", "10:00:00", "12:00:00", "3", "", "2030/01/01")},
         QDateTime(QDate(2026, 12, 14), QTime(11, 0)),
         nullptr,
         0},
        {"weekday",
         {Format("F", "8:00:00", "18:00:00", "1")},
         QDateTime(QDate(2026, 12, 14), QTime(9, 0)),
         "F",
         4},
        {"other weekday",
         {Format("F", "8:00:00", "18:00:00", "1")},
         QDateTime(QDate(2026, 12, 15), QTime(9, 0)),
         nullptr,
         0},
        {"Friday night before midnight",
         {Format("G", "22:00:00", "2:00:00", "5")},
         QDateTime(QDate(2026, 12, 18), QTime(23, 0)),
         "G",
         4},
        {"Friday night, Saturday after midnight",
         {Format("G", "22:00:00", "2:00:00", "5")},
         QDateTime(QDate(2026, 12, 19), QTime(1, 0)),
         "G",
         5},
        {"Friday after midnight belongs to Thursday",
         {Format("G", "22:00:00", "2:00:00", "5")},
         QDateTime(QDate(2026, 12, 18), QTime(1, 0)),
         nullptr,
         0},
        {"window on every day",
         {Format("H", "12:00:00", "13:00:00", " ")},
         QDateTime(QDate(2026, 12, 16), QTime(12, 30)),
         "H",
         6},
        {"weekend all day after an empty weekend window",
         {Format("J", "10:00:00", "12:00:00", "67", {}, {}, empty),
          Format("I", "0:00:00", "0:00:00", "67")},
         QDateTime(QDate(2026, 12, 19), QTime(11, 0)),
         "I",
         7},
        {"always, after an empty window",
         {Format("H", "10:00:00", "12:00:00", "", {}, {}, empty),
          Format("K", "0:00:00", "0:00:00", "")},
         QDateTime(QDate(2026, 12, 16), QTime(11, 0)),
         "K",
         8},
        {"the first format of a pass wins",
         {Format("L1", "8:00:00", "18:00:00", "1"), Format("L2", "8:00:00", "18:00:00", "1")},
         QDateTime(QDate(2026, 12, 14), QTime(9, 0)),
         "L1",
         4},
        {"an earlier pass beats list order",
         {Format("M1", "8:00:00", "18:00:00", "1"),
          Format("M2", "8:00:00", "18:00:00", "", "2026/12/01", "2026/12/31")},
         QDateTime(QDate(2026, 12, 14), QTime(9, 0)),
         "M2",
         1},
    };
    // Qt numbers Monday as 1, and the weekday cases rely on 14 December 2026 being a Monday and 18
    // December a Friday.
    ASSERT_EQ(QDate(2026, 12, 14).dayOfWeek(), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Use(c.formats);
        // Starts at 0 each case; the cases that find nothing expect 0 afterwards.
        int pass = 0;
        // The first match of a pass decides. A matching format without items does not end the
        // search but lets later passes run, as the C/D, J/I and H/K cases show.
        const TPlayformatList* found = formats.ActivePlayformat(c.at, &pass);
        EXPECT_EQ(found ? found->Description.toStdString() : std::string("none"),
                  c.chosen ? c.chosen : "none");
        EXPECT_EQ(pass, c.pass);
    }
}

TEST_F(PlayformatTest, RotationStartsAtTheSecondItemAndWraps) {
    Use({Format("R", "0:00:00", "0:00:00", "", {}, {}, {"1|Pop", "2|Rock", "3|Jazz"})});
    // The first value is the second item, then the list wraps: Rock, Jazz, wrap to Pop, Rock.
    EXPECT_EQ(Values(4, now), (QStringList{"Rock", "Jazz", "Pop", "Rock"}));
    // The fifth call lands on Jazz, whose description is "3", leaving Position at 2.
    EXPECT_EQ(formats.NextPlayformatValue(now).Description, "3");
    // Items deleted while the position stood on a later one: the next turn starts again.
    formats.Formats[0]->Items.resize(1);
    EXPECT_EQ(formats.Formats[0]->Position, 2);
    // With Position 2 past the single item, the turn restarts at the first item and Position
    // becomes 0.
    EXPECT_EQ(formats.NextPlayformatValue(now).Value, "Pop");
    EXPECT_EQ(formats.Formats[0]->Position, 0);
    // With one item the rotation keeps giving it.
    EXPECT_EQ(formats.NextPlayformatValue(now).Value, "Pop");
}

TEST_F(PlayformatTest, WeaverEveryThirdOrFourthCall) {
    // Weaver "-1|3|5|Jingle": enabled, minimum 3, maximum 5, genre Jingle.
    Use({Format("W", "0:00:00", "0:00:00", "", {}, {}, {"i|Pop"}, {}, "-1|3|5|Jingle")});
    const QStringList values = Values(400, now);
    // The countdown starts at 0, which is below 2, so the weaver is due on the very first call.
    ASSERT_EQ(values[0], "Jingle");
    QMap<int, int> gaps;
    int last = 0;
    for (int i = 1; i < values.size(); ++i)
        if (values[i] == "Jingle") {
            // A gap counts calls from one Jingle to the next; Jingles at 0 and 3 give a gap of 3,
            // that is two Pops in between.
            ++gaps[i - last];
            last = i;
        } else {
            EXPECT_EQ(values[i], "Pop");
        }
    // With minimum 3 and maximum 5, a gap of 5 does not appear in these 400 calls.
    EXPECT_EQ(gaps.keys(), (QList<int>{3, 4})) << "both intervals occur, no other";

    // A maximum not above the minimum: a fixed interval of the minimum.
    for (const char* weaver : {"-1|3|3|Jingle", "-1|3|1|Jingle"}) {
        // Formats keeps the countdown across Use, so it is reset to start each run with a due
        // weaver.
        formats.WeaverCountdown = 0;
        Use({Format("W", "0:00:00", "0:00:00", "", {}, {}, {"i|Pop"}, {}, weaver)});
        EXPECT_EQ(Values(7, now),
                  (QStringList{"Jingle", "Pop", "Pop", "Jingle", "Pop", "Pop", "Jingle"}))
            << weaver;
    }

    // Due while the countdown is below 2; a lower maximum restarts the countdown.
    formats.WeaverCountdown = 1;
    EXPECT_TRUE(formats.WeaverDue());
    EXPECT_EQ(formats.WeaverGenreNow(), "Jingle");
    formats.WeaverCountdown = 4;
    EXPECT_FALSE(formats.WeaverDue());
    // The countdown 4 is above the new maximum 3, so it restarts at 0, and the change marks the
    // formats modified.
    formats.SetWeaverMax(*formats.Formats[0], 3);
    EXPECT_EQ(formats.WeaverCountdown, 0);
    EXPECT_TRUE(formats.Modified);
    formats.Formats[0]->WeaverEnabled = false;
    // With the weaver off it is not due, even though the countdown 0 is below 2.
    EXPECT_FALSE(formats.WeaverEnabledNow());
    EXPECT_FALSE(formats.WeaverDue());
}

TEST_F(PlayformatTest, PlaylistItemsSkippedAndPlaylistIdPrefixed) {
    // The description given when every item is a skipped playlist and the value falls back to
    // "All".
    const QString freeChoice = Msg(u"STR_FREE_CHOICE");
    const struct {
        const char* what;
        QStringList items;
        const char* playlistId;
        const char* weaver;
        bool skip;
        QStringList values; // "value (description)" of three calls
    } cases[] = {
        {"only playlists, skipped",
         {"a|Playlist 101 // Rock", "b|playlist 102 // Pop"},
         "",
         "0|0|0|",
         true,
         {"All (" + freeChoice + ")", "All (" + freeChoice + ")", "All (" + freeChoice + ")"}},
        {"playlists passed over",
         {"a|Playlist 101 // Rock", "b|Jazz", "c|PLAYLIST 7 // x"},
         "",
         "0|0|0|",
         true,
         {"Jazz (b)", "Jazz (b)", "Jazz (b)"}},
        {"not skipped",
         {"a|Playlist 101 // Rock", "b|Jazz"},
         "",
         "0|0|0|",
         false,
         {"Jazz (b)", "Playlist 101 // Rock (a)", "Jazz (b)"}},
        {"the format's playlist",
         {"a|Playlist 101 // Rock", "b|Jazz", "c|All"},
         "105",
         "0|0|0|",
         false,
         {"105|Jazz (b)", "105|All (c)", "Playlist 101 // Rock (a)"}},
        {"the weaver in the format's playlist",
         {"b|Jazz"},
         "105",
         "-1|2|2|Jingle",
         false,
         {"105|Jingle (start)", "105|Jazz (b)", "105|Jingle (b)"}},
        {"an empty value", {"e|"}, "", "0|0|0|", false, {"ALL (All)", "ALL (All)", "ALL (All)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with the weaver due, which the fifth case needs for its leading Jingle.
        formats.WeaverCountdown = 0;
        // Items whose value begins with "playlist" in any letter case count as playlists, as the
        // first two cases show. They are passed over only while this is on.
        formats.SkipPlaylist = c.skip;
        Use({Format("P", "0:00:00", "0:00:00", "", {}, {}, c.items, QString::fromUtf8(c.playlistId),
                    QString::fromUtf8(c.weaver))});
        QStringList values;
        QString description = QStringLiteral("start");
        for (int i = 0; i < 3; ++i) {
            // The previous description is passed back on each call. A weaver value reuses it, so
            // the fifth case shows "start" and later "b" beside Jingle.
            const TPlayformatValue v = formats.NextPlayformatValue(now, description);
            description = v.Description;
            values << v.Value + " (" + v.Description + ")";
        }
        // In the fourth case the format's playlist ID 105 is put before each value with "|", but
        // not before a playlist item's own value.
        EXPECT_EQ(values, c.values);
    }
    // No format active: "ALL".
    Use({Format("N", "1:00:00", "2:00:00", "7")});
    // Format N applies only on Sundays from 1:00 to 2:00, so no format is active at Monday 9:00.
    EXPECT_EQ(formats.NextPlayformatValue(now).Value, "ALL");
}

TEST_F(PlayformatTest, GetPlayformatValueAsksOnlyWhenBothSwitchesAreOn) {
    Use({Format("G", "0:00:00", "0:00:00", "", {}, {}, {"i|Pop", "j|Rock"})});
    for (const auto& [setting, playlist] : {std::pair{false, true}, std::pair{true, false}}) {
        // Unless both switches are true, the fixed ALL with description "Alles" comes back and the
        // rotation is not advanced, as the next check confirms.
        const TPlayformatValue v = GetPlayformatValue(formats, setting, playlist);
        EXPECT_EQ(v.Value, "ALL");
        EXPECT_EQ(v.Description, "Alles");
    }
    EXPECT_EQ(formats.Formats[0]->Position, 0) << "the rotation did not move";
    // With both switches on, the first turn gives the second item, Rock.
    EXPECT_EQ(GetPlayformatValue(formats, true, true).Value, "Rock");
}

TEST_F(PlayformatTest, DisplayTexts) {
    // A weekday window shows "Van start-end" without its days. No name drops the "name - " prefix.
    // A 1900 range is shown as yearly day/month and other ranges as day/month/year. One item is
    // written "item". A description ending in "." shows only the name, without the dot.
    const struct {
        QString format;
        const char* text;
    } cases[] = {
        {Format("Ochtend", "6:00:00", "12:00:00", "12345", {}, {}, {"a|b", "c|d", "e|f"}),
         "Ochtend - Van 6:00:00-12:00:00 (3 items)"},
        {Format("", "0:00:00", "0:00:00", ""), "Gehele dag (1 item)"},
        {Format("Kerst", "0:00:00", "0:00:00", "", "1900/12/20", "1900/01/05", {}),
         "Kerst - Jaarlijks 20/12-5/1 gehele dag (0 items)"},
        {Format("Zomer", "20:00:00", "2:00:00", "", "2026/06/01", "2026/08/31"),
         "Zomer - 1/6/2026-31/8/2026 van 20:00:00-2:00:00 (1 item)"},
        {Format("Nacht.", "22:00:00", "2:00:00", ""), "Nacht"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TPlayformatList::FromText(c.format)->DisplayText(), c.text);
}
