// "mixora --import" run as a user runs it from a terminal (through script(1), which gives
// the program a terminal of its own): its progress line and summary, a second run that adds
// nothing, and its refusals.
#include "AudioFixtures.h"
#include "TempDir.h"
#include "uSingleInstance.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// exitCode stays -1 and output empty when the program does not finish in time.
struct ImportRun {
    int exitCode = -1;
    QString output;
};

// MIXORA_HOME points the program at the test's folder, so the lock, the library and the log land
// there. With terminal set, script -q runs the command quietly on a terminal of its own, -e
// returns the command's exit code, and /dev/null discards the typescript; the paths are
// single-quoted because script takes one command string.
ImportRun RunImport(const TestFolder& home, const QString& tree, bool terminal) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MIXORA_HOME"), home.path());
    p.setProcessEnvironment(env);
    const QString command =
        QStringLiteral("'%1' --import '%2'").arg(QStringLiteral(MIXORA_PROGRAM), tree);
    if (terminal)
        p.start(QStringLiteral("script"), {"-qec", command, "/dev/null"});
    else
        p.start(QStringLiteral(MIXORA_PROGRAM), {"--import", tree});
    ImportRun run;
    // 300000 ms, five minutes; on a timeout the run comes back with exit code -1 and no output.
    if (!p.waitForFinished(300000))
        return run;
    run.exitCode = p.exitCode();
    // Both streams joined, so the checks do not depend on which one a message was written to.
    run.output = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    return run;
}

// One cached 2-second 440 Hz tone encoded as MP3, copied under a name with an apostrophe, a
// non-ASCII name with an upper-case extension in a subfolder, and a plain name, next to a text
// file that is no song.
void MakeTree(const TestFolder& home) {
    using namespace AudioFixtures;
    QString error;
    const QString mp3 = cachedFixture(
        "cli", Encoding::Mp3, [] { return tone(2.0, 440.0); }, &error);
    // A failed ASSERT in a void helper returns from MakeTree only; the calling test goes on.
    ASSERT_FALSE(mp3.isEmpty()) << error.toStdString();
    QDir().mkpath(home.file("tree/deeper"));
    for (const char* name :
         {"tree/It's Me - Tune.mp3", "tree/deeper/Ünïcode - Ελληνικά.MP3", "tree/fresh.mp3"})
        ASSERT_TRUE(QFile::copy(mp3, home.file(QString::fromUtf8(name))));
    home.write("tree/notes.txt", "not a song");
    for (const char* name : {"tree/It's Me - Tune.mp3", "tree/deeper/Ünïcode - Ελληνικά.MP3"}) {
        // Access and modification times set to a fixed moment long past for two files; fresh.mp3
        // keeps the copy's current time, which the program reports as "still being written" and
        // skips.
        const struct timespec old[2] = {{1500000000, 0}, {1500000000, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(home.file(QString::fromUtf8(name))).constData(),
                    old, 0);
    }
}

TEST(ImportCommand, FromATerminalWithItsSummary) {
    TestFolder home;
    MakeTree(home);
    const ImportRun first = RunImport(home, home.file("tree"), true);
    EXPECT_EQ(first.exitCode, 0) << first.output.toStdString();
    // Three files counted: the text file is not among them.
    EXPECT_TRUE(first.output.contains("Importing 3 files into"));
    // The progress line is rewritten in place with a carriage return; "3/3" is its last state.
    EXPECT_TRUE(first.output.contains(QStringLiteral("\r3/3  "))) << "one progress line, rewritten";
    EXPECT_TRUE(first.output.contains(" files/s  "));
    // Two of three added, the recent file skipped.
    EXPECT_TRUE(first.output.contains("Added: 2, already known: 0, skipped: 1"))
        << first.output.toStdString();
    EXPECT_TRUE(first.output.contains("fresh.mp3: still being written"));

    // The second run has no terminal; the two files are now known and fresh.mp3 is still too
    // recent.
    const ImportRun again = RunImport(home, home.file("tree"), false);
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.output.contains("Added: 0, already known: 2, skipped: 1"))
        << again.output.toStdString();
    EXPECT_FALSE(again.output.contains('\r')) << "no progress line without a terminal";
}

TEST(ImportCommand, RefusesWhileMixoraRunsAndWithoutALibrary) {
    TestFolder home;
    MakeTree(home);
    {
        // Holding the lock file in the test process makes the import see a running Mixora.
        TSingleInstance running(home.file("mixora.lock"));
        ASSERT_TRUE(running.Acquire());
        const ImportRun refused = RunImport(home, home.file("tree"), false);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_TRUE(refused.output.contains("Mixora is running on"))
            << refused.output.toStdString();
    }
    // A database file that cannot be opened: the library is not there to import into.
    QDir().mkpath(home.file("mixora.db"));
    const ImportRun broken = RunImport(home, home.file("tree"), false);
    EXPECT_EQ(broken.exitCode, 1) << broken.output.toStdString();
    EXPECT_TRUE(broken.output.contains("Cannot open the library in"))
        << broken.output.toStdString();
}

} // namespace
