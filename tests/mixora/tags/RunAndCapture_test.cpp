#include "RunAndCapture.h"
#include "TempDir.h"

#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
TEST(RunAndCapture, AppendsEachOutputLineToTheList) {
    QStringList lines{"before"};
    const ToolRun run = RunAndCapture("/bin/sh", {"-c", "printf 'a\\r\\nb\\rc\\n\\nd\\n'"}, lines);
    EXPECT_EQ(run, ToolRun::Finished);
    EXPECT_EQ(lines, QStringList({"before", "a", "b", "c", "", "d"}));
}

// No shell sees the arguments: quotes, blanks, "$(...)", ";" and "*" reach the
// program as they are, and nothing of them is run.
TEST(RunAndCapture, ArgumentsReachTheProgramUnharmed) {
    TestFolder home;
    const QString marker = home.file("ran");
    const QStringList args{QString::fromUtf8("a \"b\" Ünï's"),
                           "$(touch " + marker + ")",
                           "; touch " + marker,
                           "*",
                           "`id`",
                           "-n"};
    QStringList lines;
    EXPECT_EQ(RunAndCapture("printf", QStringList{"%s\\n"} + args, lines), ToolRun::Finished);
    EXPECT_EQ(lines, args);
    EXPECT_FALSE(QFile::exists(marker));
}

// The output is taken while the tool runs; a tool writing more than a pipe
// holds would otherwise wait for ever.
TEST(RunAndCapture, LongOutputDoesNotStallTheTool) {
    QStringList lines;
    EXPECT_EQ(RunAndCapture("seq", {"1", "200000"}, lines), ToolRun::Finished);
    ASSERT_EQ(lines.size(), 200000);
    EXPECT_EQ(lines.first(), "1");
    EXPECT_EQ(lines.last(), "200000");
}

TEST(RunAndCapture, StandardInputIsEmptySoAQuestionDoesNotHang) {
    QStringList lines;
    const ToolRun run = RunAndCapture(
        "/bin/sh", {"-c", "printf 'Make change? [y/n]:' >&2; read a; echo \"answer=$a\""}, lines,
        60000);
    EXPECT_EQ(run, ToolRun::Finished);
    EXPECT_EQ(lines, QStringList({"answer="})); // standard error is not captured
}

TEST(RunAndCapture, ToolThatCannotStartLeavesTheListAsItWas) {
    QStringList lines{"kept"};
    EXPECT_EQ(RunAndCapture("/nonexistent/mp3gain", {"-v"}, lines), ToolRun::NotStarted);
    EXPECT_EQ(lines, QStringList({"kept"}));
}

TEST(RunAndCapture, HungToolIsEndedAtTheTimeLimitWhileEventsRun) {
    bool timerRan = false;
    QTimer::singleShot(0, [&timerRan] { timerRan = true; });
    QStringList lines;
    const ToolRun run = RunAndCapture("/bin/sh", {"-c", "echo started; exec sleep 30"}, lines, 400);
    EXPECT_EQ(run, ToolRun::TimedOut);
    EXPECT_EQ(lines, QStringList({"started"})); // what it wrote before is kept
    EXPECT_TRUE(timerRan) << "the caller's events did not run while waiting";
}

TEST(RunAndCapture, ExitCodeDoesNotMatterButACrashDoes) {
    QStringList lines;
    EXPECT_EQ(RunAndCapture("/bin/sh", {"-c", "echo x; exit 3"}, lines), ToolRun::Finished);
    EXPECT_EQ(RunAndCapture("/bin/sh", {"-c", "kill -SEGV $$"}, lines), ToolRun::Crashed);
    EXPECT_EQ(lines, QStringList({"x"}));
}
} // namespace
