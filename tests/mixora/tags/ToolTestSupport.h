// What the name and file tool tests share: an environment variable set for one
// scope, and a stand-in loudness tool that records the arguments it was given.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

// Writes an executable shell script `folder`/`name` with the given body. Every
// argument it receives is appended, one a line, to `folder`/args.txt before
// the body runs; the body sees the song (the last argument) as $song.
QString MakeRecordingTool(const QString& folder, const QString& name, const QString& body);

// The arguments the recording tool received, in order.
QStringList RecordedArguments(const QString& folder);
