/*
 * AllowsSeveralInstances scans the arguments after the program name. TSingleInstance opens,
 * creating if needed, the lock file and takes a non-blocking exclusive flock on it, keeping the
 * descriptor until destruction. Acquire refuses only when another process holds the lock; other
 * failures are logged and let the program run.
 */
#include "uSingleInstance.h"

#include "uLog.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

bool AllowsSeveralInstances(const QStringList& arguments) {
    // Index 0 is skipped, so a program itself named multi does not count; "MULTI" as an argument
    // does.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i].toLower() == QLatin1String("multi"))
            return true;
    }
    return false;
}

TSingleInstance::TSingleInstance(const QString& lockFile) : FFile(lockFile) {}

TSingleInstance::~TSingleInstance() {
    if (FHandle >= 0)
        ::close(FHandle); // closing the descriptor releases the lock
}

bool TSingleInstance::Acquire() {
    // A repeated call keeps the lock already held instead of opening the file again.
    if (FHandle >= 0)
        return true;
    const QByteArray path = QFile::encodeName(FFile);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        TryLogError(QStringLiteral("SingleInstance : ") + FFile + QStringLiteral(" : ") +
                    QString::fromLocal8Bit(std::strerror(errno)));
        return true;
    }
    int rc;
    // Retried when a signal interrupts the call.
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int error = errno;
        ::close(fd);
        // Only this error means another process holds the lock.
        if (error == EWOULDBLOCK)
            return false;
        TryLogError(QStringLiteral("SingleInstance : ") + FFile + QStringLiteral(" : ") +
                    QString::fromLocal8Bit(std::strerror(error)));
        return true;
    }
    FHandle = fd;
    return true;
}
