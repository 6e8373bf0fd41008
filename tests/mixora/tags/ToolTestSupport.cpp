/*
 * Sets an environment variable for one scope and puts it back afterwards, and writes a shell
 * script that logs each argument to args.txt in its folder, which RecordedArguments reads back
 * line by line.
 */
#include "ToolTestSupport.h"

#include <QFile>

// Both the old value and whether it was set are kept, because qgetenv also returns an empty value
// for an unset variable.
ScopedEnv::ScopedEnv(const char* name, const QByteArray& value)
    : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name)) {
    qputenv(name, value);
}

ScopedEnv::~ScopedEnv() {
    if (m_had)
        qputenv(m_name, m_old);
    else
        qunsetenv(m_name);
}

QString MakeRecordingTool(const QString& folder, const QString& name, const QString& body) {
    const QString path = folder + QLatin1Char('/') + name;
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    const QString text = QStringLiteral("#!/bin/sh\n"
                                        "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '") +
                         folder + QStringLiteral("/args.txt'; song=\"$a\"; done\n") + body +
                         QLatin1Char('\n');
    script.write(text.toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QStringList RecordedArguments(const QString& folder) {
    QFile f(folder + QStringLiteral("/args.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList args = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // The final newline leaves an empty last element, which is dropped; empty arguments before it
    // stay.
    if (!args.isEmpty() && args.last().isEmpty())
        args.removeLast();
    return args;
}
