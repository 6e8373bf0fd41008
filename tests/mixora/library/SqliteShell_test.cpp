// A library made by the program opened in the sqlite3 shell with the program's loadable
// extension: ordered reads use the program's text order (case folded, then by code point), writes
// keep the Lower() indexes right, and the program opens the file cleanly afterwards.
#include "LibraryFixture.h"

#include <QProcess>

namespace {

struct ShellRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ShellRun RunShell(const QString& database, const QString& script) {
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), database});
    if (!shell.waitForStarted(10000))
        return {};
    shell.write(script.toUtf8());
    shell.closeWriteChannel();
    shell.waitForFinished(60000);
    return {shell.exitCode(), QString::fromUtf8(shell.readAllStandardOutput()),
            QString::fromUtf8(shell.readAllStandardError())};
}

} // namespace

TEST_F(LibraryTest, TheSqliteShellReadsAndWritesTheLibraryWithTheExtension) {
    ASSERT_NO_THROW(Open());
    Exec("Insert into MP3 (Filename, MP3GUID, Artist) values ('/m/1.mp3', '{1}', 'zed')");
    Exec("Insert into MP3 (Filename, MP3GUID, Artist) values ('/m/2.mp3', '{2}', 'Émile')");
    Exec("Insert into MP3 (Filename, MP3GUID, Artist) values ('/m/3.mp3', '{3}', 'Abba')");
    Exec("Insert into MP3 (Filename, MP3GUID, Artist) values ('/m/4.mp3', '{4}', 'beatles')");
    const QString file = Db().DatabaseFile();
    dataSet.reset();

    // Without the extension the text order of the columns is unknown to the shell.
    const ShellRun bare = RunShell(file, "select Artist from MP3 order by Artist;\n");
    EXPECT_TRUE(bare.err.contains("no such collation sequence")) << bare.err.toStdString();

    const ShellRun run =
        RunShell(file, QStringLiteral(".load %1\n"
                                      "select Artist from MP3 order by Artist;\n"
                                      "update MP3 set Artist = 'ÉLAN' where MP3GUID = '{1}';\n"
                                      "select MP3GUID from MP3 where Lower(Artist) = 'élan';\n"
                                      "pragma integrity_check;\n")
                           .arg(QStringLiteral(MIXORA_SQLITE_EXTENSION)));
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    EXPECT_EQ(run.out.split('\n', Qt::SkipEmptyParts),
              QStringList({"Abba", "beatles", "zed", "Émile", "{1}", "ok"}));

    // The program opens the file as usual and its Lower() index finds the shell's change.
    ASSERT_NO_THROW(Open());
    EXPECT_TRUE(ErrorLog().isEmpty()) << ErrorLog().toStdString();
    EXPECT_EQ(Select("Select MP3GUID from MP3 where Lower(Artist) = 'élan'"), QStringList{"{1}"});
    EXPECT_EQ(Select("Select Artist from MP3 order by Artist"),
              QStringList({"Abba", "beatles", "ÉLAN", "Émile"}));
}
