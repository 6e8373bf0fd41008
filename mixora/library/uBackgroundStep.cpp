#include "uBackgroundStep.h"

#include <QCoreApplication>
#include <QEventLoop>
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
    std::exception_ptr failure;
    QEventLoop loop;
    QThread* worker = QThread::create([&work, &failure] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // The end is handled on this thread; a wait nested inside the loop (another step that
    // waits its turn) sees busy clear as soon as the worker is done.
    QObject::connect(worker, &QThread::finished, &loop, [&busy, &loop] {
        busy = false;
        loop.quit();
    });
    worker->start();
    loop.exec();
    worker->wait();
    delete worker;
    if (failure)
        std::rethrow_exception(failure);
}
