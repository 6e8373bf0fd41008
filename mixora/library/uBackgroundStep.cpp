#include "uBackgroundStep.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QScopeGuard>
#include <QThread>
#include <exception>

void WaitForTurn(const std::function<bool()>& waitWhile) {
    // Whatever clears the condition is a worker's end, delivered as an event, so waiting for
    // the next event never sleeps past it.
    while (waitWhile())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void RunBackgroundStep(bool threaded, bool& busy, const std::function<void()>& work) {
    WaitForTurn([&busy] { return busy; });
    if (!threaded || !QCoreApplication::instance()) {
        QCoreApplication::processEvents();
        work();
        QCoreApplication::processEvents();
        return;
    }

    busy = true;
    bool done = false;
    std::exception_ptr failure;
    QThread* worker = QThread::create([&work, &failure] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // The end is handled on this thread; a wait nested inside this one (another step that
    // waits its turn) sees busy clear as soon as the worker is done. The wait processes
    // events itself rather than running an event loop: once the application has been asked
    // to quit, a new event loop returns at once, and the end would never be handled.
    QObject context;
    QObject::connect(worker, &QThread::finished, &context, [&busy, &done] {
        busy = false;
        done = true;
    });
    // Whatever happens while waiting, the flag does not stay set for a worker that is gone.
    const auto release = qScopeGuard([&busy, &done, worker] {
        worker->wait();
        delete worker;
        if (!done)
            busy = false;
    });
    worker->start();
    WaitForTurn([&done] { return !done; });
    if (failure)
        std::rethrow_exception(failure);
}
