// A long command over many songs ("Fill waitlist", "Copy playlist to waitlist") run one step
// per turn of the event loop, so the window stays responsive without pumping messages: Escape
// stops it between steps, and it holds while a fade runs.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

class TSongLoop : public QObject {
    Q_OBJECT
public:
    // One step; false when the command is done.
    using TStep = std::function<bool()>;
    // Called once at the end; stopped tells that Stop() ended it.
    using TFinished = std::function<void(bool stopped)>;

    explicit TSongLoop(QObject* parent = nullptr);

    // Starts a command; false (and nothing started) while one runs.
    bool Start(TStep step, TFinished finished = {});
    // Ends the running command before its next step (Escape).
    void Stop();
    bool Running() const { return bool(FStep); }
    // While it holds (a fade is running), steps wait.
    std::function<bool()> Hold;
    // How long a held step waits before it looks again.
    static constexpr int HoldMilliseconds = 10;

signals:
    void Finished(bool stopped);

private:
    void Turn();
    void Finish(bool stopped);

    QTimer FTimer;
    TStep FStep;
    TFinished FFinished;
    bool FStopped = false;
};
