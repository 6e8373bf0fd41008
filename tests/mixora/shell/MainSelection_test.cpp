// The main window's next-song selection: made over the two decks, following the settings file,
// and serving "Fill waitlist".
#include "FakePlayer.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "Version.h"
#include "fmMain.h"
#include "uSelection.h"
#include "uWaitList.h"

#include <gtest/gtest.h>

// Six songs are stored, and only songs 1, 2 and 3 may be chosen. Both "Jingle" and "jingle" are
// kept out because the query compares Lower(Genre).
TEST(MainSelection, FillWaitlistSelectsWithTheSettings) {
    TestFolder dir;
    ScriptedDialogs dialogs;
    // The standard query keeps jingles out; a week's replay interval keeps song 4 out.
    dir.write(QStringLiteral("mixora.ini"),
              "[Interface]\nLanguage=1\nDarkColors=0\n[Version]\nWhatsNew=" MIXORA_VERSION
              "\n[Database]\nAlwaysSQLActive=1\nAlwaysSQLString=Lower(Genre) <> 'jingle'\n");
    TfrmMain frm(dir.file(QStringLiteral("mixora.ini")));
    frm.LoadSettings(false);
    const char* genres[] = {"Pop", "Rock", "Pop", "Pop", "Jingle", "jingle"};
    for (int n = 1; n <= 6; ++n) {
        const QString file = dir.write(QStringLiteral("s%1.mp3").arg(n), "ID3");
        // Song 4 gets a last-played time one day back, in the selection's own text form. The other
        // songs get a time long past, so the interval never excludes them.
        const QString played =
            n == 4 ? TSongSelection::PlayedText(QDateTime::currentDateTime().addDays(-1))
                   : QStringLiteral("2000/01/01 00:00:01.000");
        // The number is padded to eight digits, so song 3 gets the GUID
        // {00000003-0000-0000-0000-000000000000}. Both "%3" markers take n.
        ASSERT_TRUE(frm.ExecuteSQL(
            QStringLiteral("Insert Into MP3 (MP3GUID, Filename, Artist, Title, Genre, Available, "
                           "Deleted, LastPLayed) VALUES ('{%1-0000-0000-0000-000000000000}', "
                           "'%2', 'Artist %3', 'Title %3', '%4', True, False, '%5')")
                .arg(n, 8, 10, QLatin1Char('0'))
                .arg(file)
                .arg(n)
                .arg(QLatin1String(genres[n - 1]), played),
            false, true));
    }
    // The two fakes record what the window tells them, which the last check reads from
    // right.shown.
    FakePlayer left;
    FakePlayer right;
    frm.SetDecks(left, right);
    ASSERT_TRUE(frm.Selection());
    EXPECT_TRUE(frm.Selection()->Settings().AlwaysSQLActive);
    // The written file holds no replay interval, so 7 is the setting's default.
    EXPECT_EQ(frm.Selection()->Settings().DaysBetweenPlay, 7);

    // The return value is the number of songs added, and three is every song left eligible.
    EXPECT_EQ(frm.WaitList()->FillWaitList(), 3);
    QStringList artists;
    for (int i = 0; i < frm.WaitList()->Count(); ++i)
        artists << frm.WaitList()->Entry(i)->Artist;
    artists.sort();
    EXPECT_EQ(artists, (QStringList{QStringLiteral("Artist 1"), QStringLiteral("Artist 2"),
                                    QStringLiteral("Artist 3")}));
    // Quiet: the decks were not told that a search runs.
    EXPECT_TRUE(right.shown.isEmpty());
}
