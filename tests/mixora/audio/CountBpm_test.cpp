// The BPM count: span choice, its memory over a run, the confirmation, the
// texts it gives, and the queue of counts, measured on real decoded audio on a
// worker thread.
#include "AudioFixtures.h"
#include "FakeBpmPrompts.h"
#include "WaitFor.h"
#include "uCountBPM.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace AudioFixtures;

namespace {

// Returns the path of a WAV click track of the given length and tempo, obtained through
// cachedFixture with the generator lambda. On failure the path is empty and the error text is
// reported through EXPECT_FALSE, but the empty path is still returned to the caller.
QString clickFixture(const QString& name, double seconds, double bpm) {
    QString error;
    const QString path = cachedFixture(
        name, Encoding::Wav, [=] { return clickTrack(seconds, bpm); }, &error);
    EXPECT_FALSE(path.isEmpty()) << error.toStdString();
    return path;
}

using FakePrompts = FakeBpmPrompts;

// Holds one count's result. done tells "finished with empty text" apart from "not finished yet",
// and the tests depend on that difference, for example where a No answer must give "".
struct Count {
    QString text;
    bool done = false;
};

// Starts a count whose result lands in `into`.
void count(TBPMCounter& counter, const QString& file, bool reuse, Count& into,
           bool progress = false) {
    // The callback captures into by reference, so the Count must outlive the count.
    // CounterGoneBeforeTheAnswerIsHarmless relies on this callback never running once the counter
    // is destroyed.
    counter.CountBPM(file, progress, reuse, [&into](const QString& text) {
        into.text = text;
        into.done = true;
    });
}

// Polls through WaitFor with a limit of 60000. A false return makes ASSERT_TRUE(finished(...))
// fail the test instead of leaving it waiting.
bool finished(const Count& c) {
    return WaitFor([&] { return c.done; }, 60000);
}

} // namespace

// TidyBpmText pads the integer part to three digits ("98.50" to "098.50"), turns a comma into a
// point, and cuts to two decimals without rounding ("128.456" to "128.45"). "72.1", with one
// decimal, is left unpadded. IsBpmResult rejects zero, empty, negative and non-numeric text.
TEST(CountBpmText, TidyingAndWhatCountsAsATempo) {
    struct Case {
        QString raw, tidy;
        bool result;
    };
    const Case cases[] = {
        {"98.50", "098.50", true},  {"128.00", "128.00", true},
        {"98,50", "098.50", true},  {"128.456", "128.45", true},
        {"72.1", "72.1", true},     {"0.00", "0.00", false},
        {"0", "0", false},          {"", "", false},
        {"-4.50", "0-4.50", false}, {"abc", "abc", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw.toStdString());
        EXPECT_EQ(TidyBpmText(c.raw), c.tidy);
        EXPECT_EQ(IsBpmResult(c.tidy), c.result);
    }
    // How a measured tempo becomes its text.
    EXPECT_EQ(TidyBpmText(FormatBpm(98.5)), "098.50");
    EXPECT_EQ(TidyBpmText(FormatBpm(128)), "128.00");
    // FormatBpm rounds (174.456 to 174.46), whereas TidyBpmText on its own truncates.
    EXPECT_EQ(TidyBpmText(FormatBpm(174.456)), "174.46");
    EXPECT_EQ(FormatBpm(0), "0.00");
    EXPECT_EQ(FormatBpm(-1), "0.00");

    // A failed count never replaces a stored tempo; a new one does.
    EXPECT_FALSE(ShouldStoreBpm("0.00", "128.00"));
    EXPECT_FALSE(ShouldStoreBpm("0", "128.00"));
    EXPECT_FALSE(ShouldStoreBpm("", "128.00"));
    EXPECT_FALSE(ShouldStoreBpm("128.00", "128.00"));
    EXPECT_TRUE(ShouldStoreBpm("129.00", "128.00"));
    EXPECT_TRUE(ShouldStoreBpm("098.50", ""));
}

// AutoBpmResult trims spaces, accepts a comma, and gives "0" for empty, zero, negative or
// non-numeric text. Its output is not padded ("98.50"), and "12345678" comes out as "12345.00".
TEST(CountBpmText, AutoBpmWindowTextIsReadAsANumber) {
    struct Case {
        QString window, result;
    };
    const Case cases[] = {
        {"128", "128.00"}, {"98,5", "98.50"}, {" 98.5", "98.50"}, {"", "0"},
        {"0", "0"},        {"fast", "0"},     {"-120", "0"},      {"12345678", "12345.00"}};
    for (const Case& c : cases)
        EXPECT_EQ(AutoBpmResult(c.window), c.result) << c.window.toStdString();
}

TEST(CountBpm, SpanTable) {
    // Choices 1 to 5 map to 30, 60, 90, 120 and 180 seconds. Choices 0, 6 and 7, like Cancelled,
    // map to 0.
    const int spans[] = {0, 30, 60, 90, 120, 180, 0, 0};
    for (int choice = 0; choice <= 7; ++choice)
        EXPECT_EQ(BpmSpanSeconds(choice), spans[choice]) << choice;
    EXPECT_EQ(BpmSpanSeconds(BpmChoice::Cancelled), 0);

    // A 25-second song has nothing from 30 s on: every span gives "0.00",
    // which is asked about nowhere and stored nowhere.
    const QString shortSong = clickFixture("bpm-25s", 25, 120);
    for (int choice = BpmChoice::FirstSpan; choice <= BpmChoice::LastSpan; ++choice) {
        SCOPED_TRACE(choice);
        FakePrompts prompts;
        prompts.choices = {choice};
        TBPMCounter counter(&prompts);
        Count c;
        count(counter, shortSong, false, c);
        ASSERT_TRUE(finished(c));
        EXPECT_EQ(c.text, "0.00");
        // An empty confirmed list means the confirmation is never shown for a "0.00" result.
        EXPECT_TRUE(prompts.confirmed.isEmpty());
        EXPECT_FALSE(ShouldStoreBpm(c.text, "120.00"));
    }
    // A file that cannot be opened gives "0.00", the same text as a span with no audio.
    EXPECT_EQ(MeasureBpmSpan("/no/such/song.mp3", 30), "0.00");
}

TEST(CountBpm, MeasuresOnAWorkerAndConfirmsWhatTheDialogAskedFor) {
    for (const double bpm : {98.5, 128.0}) {
        SCOPED_TRACE(bpm);
        const QString song = clickFixture(QStringLiteral("bpm-%1").arg(bpm), 65, bpm);
        FakePrompts prompts;
        prompts.choices = {1};
        TBPMCounter counter(&prompts);
        std::vector<int> progress;
        std::vector<bool> shown;
        QObject::connect(&counter, &TBPMCounter::OnProgress, [&](int p) { progress.push_back(p); });
        QObject::connect(&counter, &TBPMCounter::OnProgressShown,
                         [&](bool s) { shown.push_back(s); });
        Count c;
        // The true argument asks for progress, which drives the OnProgress and OnProgressShown
        // signals checked below.
        count(counter, song, false, c, true);
        // The count goes on after CountBPM returned: the window keeps running.
        EXPECT_FALSE(c.done);
        EXPECT_TRUE(counter.IsCounting());
        ASSERT_TRUE(finished(c));
        EXPECT_FALSE(counter.IsCounting());
        // The detector is good to a few hundredths on a click track.
        EXPECT_TRUE(QRegularExpression("^\\d{3}\\.\\d\\d$").match(c.text).hasMatch())
            << c.text.toStdString();
        EXPECT_NEAR(c.text.toDouble(), bpm, 0.05);
        // The confirmation receives the result text wrapped in brackets.
        EXPECT_EQ(prompts.confirmed, QStringList{"[" + c.text + "]"});
        // The progress display is shown once at the start and hidden once at the end.
        EXPECT_EQ(shown, (std::vector<bool>{true, false}));
        ASSERT_GE(progress.size(), 3u);
        EXPECT_EQ(progress.front(), 0);
        EXPECT_EQ(progress.back(), 100);
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    }
}

TEST(CountBpm, ReuseAsksOnceAndNoMeansNoResult) {
    const QString song = clickFixture("bpm-128", 65, 128);
    FakePrompts prompts;
    prompts.choices = {1};
    // The single confirmation answer is No, so the first count gives "". The reuse counts that
    // follow take the remembered choice and ask nothing, giving "128.00" without any confirmation.
    prompts.confirms = {false};
    TBPMCounter counter(&prompts);
    Count first, second, third;
    count(counter, song, true, first);
    count(counter, song, true, second);
    count(counter, song, true, third);
    ASSERT_TRUE(finished(third));
    EXPECT_EQ(prompts.asked, 1);
    EXPECT_EQ(prompts.confirmed, QStringList{"[128.00]"}); // only where the dialog was shown
    EXPECT_EQ(first.text, "");                             // and the answer was No
    EXPECT_EQ(second.text, "128.00");
    EXPECT_EQ(third.text, "128.00");
    EXPECT_EQ(counter.RememberedChoice(), 1);
}

TEST(CountBpm, EscapeWithReuseGivesEmptyResultsUntilAskedAgain) {
    const QString song = clickFixture("bpm-128", 65, 128);
    FakePrompts prompts;
    // The Cancelled answer is remembered for reuse, so b is also "" without the dialog being shown
    // a second time.
    prompts.choices = {BpmChoice::Cancelled, 1};
    TBPMCounter counter(&prompts);
    Count a, b, c;
    count(counter, song, true, a);
    count(counter, song, true, b);
    ASSERT_TRUE(finished(b));
    EXPECT_EQ(a.text, "");
    EXPECT_EQ(b.text, "");
    EXPECT_EQ(prompts.asked, 1);
    EXPECT_TRUE(prompts.confirmed.isEmpty());
    // A count without reuse shows the dialog again.
    count(counter, song, false, c);
    ASSERT_TRUE(finished(c));
    EXPECT_EQ(prompts.asked, 2);
    EXPECT_EQ(c.text, "128.00");
}

TEST(CountBpm, AutoBpmChoiceHasNoWindowHereAndAsksAgainNextTime) {
    const QString song = clickFixture("bpm-128", 65, 128);
    FakePrompts prompts;
    prompts.choices = {BpmChoice::AutoBpm, BpmChoice::AutoBpm};
    TBPMCounter counter(&prompts);
    Count a, b, c;
    count(counter, song, true, a);
    ASSERT_TRUE(finished(a));
    // AutoBpm with no reader set gives "0", which is not a tempo. The choice is not remembered
    // (None), so the next count with reuse asks again, and asked reaches 2.
    EXPECT_EQ(a.text, "0");
    EXPECT_FALSE(IsBpmResult(a.text));
    EXPECT_TRUE(prompts.confirmed.isEmpty());
    EXPECT_EQ(counter.RememberedChoice(), BpmChoice::None);

    // Where a window gives a tempo, it is read as a number.
    counter.SetAutoBpmReader([] { return QStringLiteral("128"); });
    count(counter, song, true, b);
    ASSERT_TRUE(finished(b));
    EXPECT_EQ(prompts.asked, 2);
    EXPECT_EQ(b.text, "128.00");
    EXPECT_EQ(prompts.confirmed, QStringList{"[128.00]"});

    counter.SetAutoBpmReader([] { return QStringLiteral("98,5"); });
    prompts.choices = {BpmChoice::AutoBpm};
    count(counter, song, true, c);
    ASSERT_TRUE(finished(c));
    // The delivered text is the padded "098.50", unlike AutoBpmResult's own "98.50" in the earlier
    // table.
    EXPECT_EQ(c.text, "098.50");
}

TEST(CountBpm, ASecondCountWaitsForTheFirst) {
    const QString song = clickFixture("bpm-128", 65, 128);
    const QString other = clickFixture("bpm-98.5", 65, 98.5);
    // No choices are preset, so the dialog stays unanswered until pendingChoice is called.
    // Meanwhile the second count waits in the queue.
    FakePrompts prompts; // the first dialog stays open
    TBPMCounter counter(&prompts);
    std::vector<QString> order;
    Count a, b;
    counter.CountBPM(song, false, false, [&](const QString& t) {
        order.push_back("a");
        a.text = t;
        a.done = true;
    });
    counter.CountBPM(other, false, true, [&](const QString& t) {
        order.push_back("b");
        b.text = t;
        b.done = true;
    });
    EXPECT_EQ(prompts.asked, 1);
    EXPECT_EQ(counter.Waiting(), 1);
    ASSERT_TRUE(prompts.pendingChoice);
    // Answering the first dialog runs a. The queued b, having reuse set, then takes the same span
    // choice without asking, so asked stays 1.
    prompts.pendingChoice(1);
    ASSERT_TRUE(finished(b));
    EXPECT_EQ(order, (std::vector<QString>{"a", "b"}));
    EXPECT_EQ(a.text, "128.00");
    EXPECT_NEAR(b.text.toDouble(), 98.5, 0.05); // the span chosen for the first
    EXPECT_TRUE(b.text.startsWith("098."));
    EXPECT_EQ(prompts.asked, 1);
}

TEST(CountBpm, CounterGoneBeforeTheAnswerIsHarmless) {
    FakePrompts prompts;
    Count a;
    {
        // The counter is destroyed at the end of this scope, before the dialog is answered. The
        // later pendingChoice call must then leave a untouched.
        TBPMCounter counter(&prompts);
        count(counter, "/no/such/song.mp3", false, a);
    }
    ASSERT_TRUE(prompts.pendingChoice);
    prompts.pendingChoice(1); // the dialog closes after its owner went
    EXPECT_FALSE(a.done);
}
