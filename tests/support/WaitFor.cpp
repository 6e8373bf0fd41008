/*
 * Polls the condition in 5 ms event-loop slices until it holds or the time runs out, then checks
 * it once more.
 */
#include "WaitFor.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

bool WaitFor(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < milliseconds) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}
