// Turns SIGINT and SIGTERM into a Qt signal on the GUI thread, so a service manager or Ctrl+C
// closes the program through its normal closing path. A signal handler may do next to nothing;
// it writes the signal number into a pipe whose other end the event loop watches.
#pragma once

#include <QObject>

class QSocketNotifier;

class TSignalWatch : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one watch per process at a time.
    explicit TSignalWatch(QObject* parent = nullptr);
    // Restores the handlers that were there before.
    ~TSignalWatch() override;

    bool IsInstalled() const { return FNotifier != nullptr; }

signals:
    void Received(int signalNumber);

private:
    void OnReadable();
    QSocketNotifier* FNotifier = nullptr;
};
