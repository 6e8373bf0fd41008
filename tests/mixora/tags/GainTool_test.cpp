#include "AudioFixtures.h"
#include "GainTool.h"
#include "TempDir.h"
#include "ToolTestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {
QStringList logLines(const TestFolder& home, const char* name) {
    return QString::fromUtf8(home.read(name)).split('\n', Qt::SkipEmptyParts);
}

// A folder that stands in for the PATH, holding only what a test puts there.
class ToolFolder {
public:
    ToolFolder() : m_path("PATH", m_dir.path().toLocal8Bit()) {}
    QString path() const { return m_dir.path(); }
    QString tool(const QString& body) const { return MakeRecordingTool(path(), "mp3gain", body); }
    QStringList arguments() const { return RecordedArguments(path()); }

private:
    QTemporaryDir m_dir;
    ScopedEnv m_path;
};

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct ArgumentCase {
    bool noClip;
    int volume;
    QStringList switches;
};

class GainArguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(GainArguments, ToolGetsTheSwitchesAndTheSongAsOneArgument) {
    const auto& c = GetParam();
    TestFolder home;
    ToolFolder bin;
    bin.tool("printf 'Applying mp3 gain change of 4 to %s...\\n' \"$song\"");
    ASSERT_TRUE(QDir().mkpath(home.file("My Songs")));
    const QString song = home.write(QString::fromUtf8("My Songs/Don't \"Stop\" Ünï.MP3"), "x");

    EXPECT_TRUE(ApplyGain(song, c.noClip, c.volume));
    EXPECT_EQ(bin.arguments(), c.switches + QStringList{song});
}

INSTANTIATE_TEST_SUITE_P(Settings, GainArguments,
                         ::testing::Values(ArgumentCase{false, 93, {"-o", "-r", "-d", "4"}},
                                           ArgumentCase{true, 93, {"-o", "-r", "-k", "-d", "4"}},
                                           ArgumentCase{false, 89, {"-o", "-r", "-d", "0"}},
                                           ArgumentCase{true, 80, {"-o", "-r", "-k", "-d", "-9"}}));

// A relative name that looks like one of the tool's switches still reaches it
// as a file.
TEST(GainTool, SongIsPassedWithItsFullPath) {
    TestFolder home;
    ToolFolder bin;
    bin.tool("printf 'File\\n%s\\t0\\nNo changes to %s are necessary\\n' \"$song\" \"$song\"");
    home.write("-k.mp3", "x");
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(home.path()));
    QString value;
    EXPECT_FALSE(ApplyGain("-k.mp3", false, 93));
    EXPECT_TRUE(ReadGainInfo("-k.mp3", 0, value));
    QDir::setCurrent(old);
    const QString full = QDir(home.path()).absoluteFilePath("-k.mp3");
    EXPECT_EQ(bin.arguments(), QStringList({"-o", "-r", "-d", "4", full, "-s", "c", "-o", full}));
}

struct ReportCase {
    const char* output; // what the tool prints; $song is the song
    bool applied;
};

class GainReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(GainReport, SuccessComesFromTheToolsReport) {
    const auto& c = GetParam();
    TestFolder home;
    ToolFolder bin;
    bin.tool(QString("printf \"%1\"").arg(c.output));
    const QString song = home.write("song.mp3", "x");

    EXPECT_EQ(ApplyGain(song, false, 93), c.applied) << c.output;
    const QStringList actions = logLines(home, "MP3Actions.Log");
    if (c.applied) {
        // The report, lines joined by commas, goes to the action log.
        ASSERT_EQ(actions.size(), 1);
        // (the log keeps each entry on one line: tabs become blanks)
        EXPECT_TRUE(actions[0].startsWith("File MP3 gain,")) << actions[0].toStdString();
        EXPECT_TRUE(actions[0].contains(song + " 4,")) << actions[0].toStdString();
    } else {
        EXPECT_TRUE(actions.isEmpty());
    }
    EXPECT_TRUE(logLines(home, "MP3Error.Log").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, GainReport,
    ::testing::Values(
        ReportCase{"File\\tMP3 gain\\n$song\\t4\\nApplying mp3 gain change of 4 to $song...\\n",
                   true},
        ReportCase{"File\\tMP3 gain\\n$song\\t4\\nAPPLYING MP3 GAIN CHANGE OF -3 TO $song\\n",
                   true},
        ReportCase{"File\\tMP3 gain\\n$song\\t0\\nNo changes to $song are necessary\\n", false},
        ReportCase{"Applying auto-clipped mp3 gain change of 0 to $song\\n", false},
        ReportCase{"", false}));

TEST(GainTool, MissingToolIsLoggedAndReadsAsNoGainKnown) {
    TestFolder home;
    ToolFolder bin; // an empty PATH
    const QString song = home.write("song.mp3", "x");

    EXPECT_EQ(GainToolPath(), home.file("mp3gain"));
    EXPECT_FALSE(ApplyGain(song, false, 93));
    const QStringList errors = logLines(home, "MP3Error.Log");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].endsWith(": Gain. Kan MP3Gain niet vinden : " + home.file("mp3gain")))
        << errors[0].toStdString();

    QString value = "x";
    EXPECT_FALSE(ReadGainInfo(song, 4, value));
    EXPECT_EQ(value, "0");
    EXPECT_EQ(SongGainValue(song), "0");
    EXPECT_EQ(logLines(home, "MP3Error.Log").size(), 1); // reading logs nothing

    // A tool put into the program folder is found at the next call, whatever its case.
    const QString local = MakeRecordingTool(home.path(), "Mp3Gain", "echo");
    EXPECT_EQ(GainToolPath(), local);
}

TEST(GainTool, MissingSongIsLoggedOtherFilesAreLeftAlone) {
    TestFolder home;
    ToolFolder bin;
    bin.tool("echo Applying");

    EXPECT_FALSE(ApplyGain(home.file("gone.mp3"), false, 93));
    const QStringList errors = logLines(home, "MP3Error.Log");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].endsWith(": Gain. Kan File niet vinden : " + home.file("gone.mp3")))
        << errors[0].toStdString();

    // Not an MP3: nothing is run and nothing logged, present or not.
    EXPECT_FALSE(ApplyGain(home.write("song.wav", "RIFF"), false, 93));
    EXPECT_FALSE(ApplyGain(home.file("gone.ogg"), false, 93));
    EXPECT_FALSE(ApplyGain(home.write("mp3", "x"), false, 93));
    EXPECT_TRUE(bin.arguments().isEmpty());
    EXPECT_EQ(logLines(home, "MP3Error.Log").size(), 1);
    EXPECT_TRUE(logLines(home, "MP3Actions.Log").isEmpty());
}

TEST(GainTool, HungToolIsEndedAndReportedAsAFailure) {
    TestFolder home;
    ToolFolder bin;
    bin.tool("echo 'Applying mp3 gain change of 4'; exec /bin/sleep 30"); // PATH is only bin
    const QString song = home.write("song.mp3", "x");

    EXPECT_FALSE(ApplyGain(song, false, 93, 300));
    const QStringList errors = logLines(home, "MP3Error.Log");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].endsWith(": Gain. MP3Gain stopped at the time limit : " + song))
        << errors[0].toStdString();
    EXPECT_TRUE(logLines(home, "MP3Actions.Log").isEmpty());

    QString value;
    EXPECT_FALSE(ReadGainInfo(song, 4, value, 300));
    EXPECT_EQ(value, "0");
}

TEST(GainTool, AnalysisFieldsAreReadFromTheSecondLine) {
    TestFolder home;
    ToolFolder bin;
    const QString song = home.write("song.mp3", "x");
    QString value;

    // Empty fields are dropped, fields beyond the thirteenth too.
    bin.tool("printf 'File\\tMP3 gain\\n%s\\t-3\\t\\t-4.42\\t9912.09\\t218\\t130\\t"
             "a\\tb\\tc\\td\\te\\tf\\tg\\th\\n' \"$song\"");
    EXPECT_TRUE(ReadGainInfo(song, 0, value));
    EXPECT_EQ(value, song);
    EXPECT_TRUE(ReadGainInfo(song, 2, value));
    EXPECT_EQ(value, "-4.42");
    EXPECT_EQ(SongGainValue(song), "218");
    EXPECT_TRUE(ReadGainInfo(song, 12, value));
    EXPECT_EQ(value, "g");
    EXPECT_TRUE(ReadGainInfo(song, 13, value));
    EXPECT_EQ(value, ""); // "h" is beyond the kept fields

    // Fewer than two lines: no analysis.
    bin.tool("printf 'File\\tMP3 gain\\n'");
    value = "x";
    EXPECT_FALSE(ReadGainInfo(song, 4, value));
    EXPECT_EQ(value, "0");
}

// The real tool, on MP3 files encoded for the test.
class RealGainTool : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable("mp3gain").isEmpty() ||
            QStandardPaths::findExecutable("lame").isEmpty())
            GTEST_SKIP() << "mp3gain or lame is not installed";
        ASSERT_TRUE(QDir().mkpath(home.file("My Songs")));
    }

    QString quietSong(const QString& name) {
        const QString path = home.file("My Songs/" + name);
        QString error;
        EXPECT_TRUE(AudioFixtures::encode(AudioFixtures::tone(2.0, 440.0, 0.05),
                                          AudioFixtures::Encoding::Mp3, path, &error))
            << error.toStdString();
        return path;
    }

    TestFolder home;
};

TEST_F(RealGainTool, AppliesTheGainOnceAndReadsItBack) {
    const QString song = quietSong(QString::fromUtf8("Don't \"Stop\" Ünïcödé.mp3"));
    const QByteArray before = fileBytes(song);
    EXPECT_EQ(SongGainValue(song), "NA"); // nothing stored yet

    ASSERT_TRUE(ApplyGain(song, true, 93));
    EXPECT_NE(fileBytes(song), before);
    const QStringList actions = logLines(home, "MP3Actions.Log");
    ASSERT_EQ(actions.size(), 1);
    EXPECT_TRUE(actions[0].contains("Applying mp3 gain change of")) << actions[0].toStdString();
    EXPECT_TRUE(actions[0].contains(song)) << actions[0].toStdString();

    // The name went through the tool and came back whole.
    QString value;
    ASSERT_TRUE(ReadGainInfo(song, 0, value));
    EXPECT_EQ(value, song);
    bool number = false;
    SongGainValue(song).toInt(&number);
    EXPECT_TRUE(number) << SongGainValue(song).toStdString();

    // The song is now at the target: a second run changes nothing and says so.
    EXPECT_FALSE(ApplyGain(song, true, 93));
    EXPECT_EQ(logLines(home, "MP3Actions.Log").size(), 1);
    EXPECT_TRUE(logLines(home, "MP3Error.Log").isEmpty());
}

// The tool repeats the file name in its report; the name must not decide
// whether a change was applied.
TEST_F(RealGainTool, WordsInTheFileNameDoNotDecideTheOutcome) {
    const QString song = quietSong("Applying Pressure of 0 to 60.mp3");
    EXPECT_TRUE(ApplyGain(song, true, 93));
    EXPECT_FALSE(ApplyGain(song, true, 93));
    EXPECT_EQ(logLines(home, "MP3Actions.Log").size(), 1);
}

// Raising a loud song that would clip makes the tool ask before changing it;
// the question gets end of input, so the song is left as it is.
TEST_F(RealGainTool, ChangeThatWouldClipIsNotAppliedWithoutTheNoClipFlag) {
    const QString song = home.file("My Songs/loud.mp3");
    QString error;
    ASSERT_TRUE(AudioFixtures::encode(AudioFixtures::tone(2.0, 1000.0, 0.99),
                                      AudioFixtures::Encoding::Mp3, song, &error))
        << error.toStdString();
    EXPECT_FALSE(ApplyGain(song, false, 120, 60000));
    EXPECT_TRUE(logLines(home, "MP3Actions.Log").isEmpty());
    EXPECT_TRUE(logLines(home, "MP3Error.Log").isEmpty());
}
} // namespace
