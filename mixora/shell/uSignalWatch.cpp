/*
 * Uses the self-pipe pattern. The constructor makes a non-blocking pipe, installs onSignal for
 * SIGINT and SIGTERM, and watches the pipe's read end with a QSocketNotifier. onSignal writes the
 * signal number as one byte, and OnReadable drains the pipe on the event loop, emitting Received
 * for each byte. The pipe and the previous handlers are file-level globals, so only one watch can
 * be installed at once.
 */
#include "uSignalWatch.h"

#include "uLog.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int g_pipe[2] = {-1, -1};
struct sigaction g_oldInt;
struct sigaction g_oldTerm;

extern "C" void onSignal(int signalNumber) {
    // The interrupted code may be reading errno, and write can change it, so it is put back.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Nothing to do on failure: a full pipe already holds a request to close.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}
} // namespace

TSignalWatch::TSignalWatch(QObject* parent) : QObject(parent) {
    // An open pipe means another watch is installed; this one then stays uninstalled, with
    // FNotifier null.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        TryLogError(QStringLiteral("SignalWatch : cannot watch SIGINT and SIGTERM"));
        return;
    }
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &g_oldInt);
    ::sigaction(SIGTERM, &action, &g_oldTerm);
    FNotifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TSignalWatch::OnReadable);
}

TSignalWatch::~TSignalWatch() {
    if (!FNotifier)
        return;
    ::sigaction(SIGINT, &g_oldInt, nullptr);
    ::sigaction(SIGTERM, &g_oldTerm, nullptr);
    delete FNotifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void TSignalWatch::OnReadable() {
    unsigned char byte = 0;
    // Reads until the non-blocking pipe is empty, so two signals in quick succession emit Received
    // twice.
    while (::read(g_pipe[0], &byte, 1) == 1)
        emit Received(byte);
}
