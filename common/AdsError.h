// The error every call of the database engine layer raises: the engine's own
// message (what the user or the error log gets to see) plus the statement.
#pragma once

#include <QString>
#include <stdexcept>

class EAdsDatabaseError : public std::runtime_error {
public:
    // message is the engine's text as SQLite words it ("no such column: Foo");
    // code is SQLite's (extended) result code, 0 for errors of the layer itself.
    explicit EAdsDatabaseError(const QString& message, int code = 0,
                               const QString& statement = QString());

    QString Message() const { return m_message; }
    int ErrorCode() const { return m_code; }
    // The statement as the caller wrote it; empty when no statement was involved.
    // Not part of what(): callers log the statement on a line of its own already.
    QString Statement() const { return m_statement; }

private:
    QString m_message;
    int m_code;
    QString m_statement;
};
