/*
 * Creates a temporary folder, points MIXORA_HOME at it while the object lives, and reads and
 * writes raw files inside it.
 */
#include "TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

TestFolder::TestFolder() {
    EXPECT_TRUE(m_dir.isValid());
    // Whether the variable existed is kept apart from its value, so the destructor can unset it
    // instead of leaving it set but empty.
    m_hadHome = qEnvironmentVariableIsSet("MIXORA_HOME");
    m_oldHome = qgetenv("MIXORA_HOME");
    qputenv("MIXORA_HOME", m_dir.path().toLocal8Bit());
}

TestFolder::~TestFolder() {
    if (m_hadHome)
        qputenv("MIXORA_HOME", m_oldHome);
    else
        qunsetenv("MIXORA_HOME");
}

QString TestFolder::write(const QString& name, const QByteArray& bytes) const {
    const QString p = file(name);
    QFile f(p);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << p.toStdString();
    f.write(bytes);
    return p;
}

QByteArray TestFolder::read(const QString& name) const {
    QFile f(file(name));
    // A missing or unreadable file gives empty bytes, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}
