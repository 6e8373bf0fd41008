#include "uSongLoop.h"

#include "uLog.h"

#include <exception>

TSongLoop::TSongLoop(QObject* parent) : QObject(parent) {
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, &TSongLoop::Turn);
}

bool TSongLoop::Start(TStep step, TFinished finished) {
    if (Running() || !step)
        return false;
    FStep = std::move(step);
    FFinished = std::move(finished);
    FStopped = false;
    FTimer.start(0);
    return true;
}

void TSongLoop::Stop() {
    if (Running())
        FStopped = true;
}

void TSongLoop::Turn() {
    if (!Running())
        return;
    if (FStopped) {
        Finish(true);
        return;
    }
    if (Hold && Hold()) {
        FTimer.start(HoldMilliseconds);
        return;
    }
    bool more = false;
    try {
        more = FStep();
    } catch (const std::exception& e) {
        // A timer slot is an event boundary: the command ends here.
        TryLogError(QStringLiteral("TSongLoop : ") + QString::fromUtf8(e.what()));
    }
    if (more)
        FTimer.start(0);
    else
        Finish(FStopped);
}

void TSongLoop::Finish(bool stopped) {
    // The command is over before anyone hears of it, so a listener may start the next one.
    FTimer.stop();
    FStep = nullptr;
    const TFinished finished = std::move(FFinished);
    FFinished = nullptr;
    if (finished)
        finished(stopped);
    emit Finished(stopped);
}
