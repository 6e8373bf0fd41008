// The splash screen shown while the main window is built: the version, a link to the web site
// and a progress line. It agrees to close only after its one-second timer has fired, so it is
// never just a flash.
#pragma once

#include <QElapsedTimer>
#include <QWidget>

class QLabel;
class QTimer;

class TfrmSplash : public QWidget {
    Q_OBJECT
public:
    // The link is left out when webSite is not an http or https address. A pre-release build
    // says so after its version.
    TfrmSplash(const QString& version, const QString& webSite, bool preRelease = false,
               QWidget* parent = nullptr);

    // Shows the text on the progress line and paints it at once (the event loop is not running
    // yet while the main window is built).
    void SetProgress(const QString& text);
    QString Progress() const;
    bool CanClose() const { return FTimerFired; }
    // How long the splash screen has been up.
    qint64 ShownMilliseconds() const { return FShown.isValid() ? FShown.elapsed() : 0; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* FProgress = nullptr;
    QTimer* FTimer = nullptr;
    QElapsedTimer FShown;
    bool FTimerFired = false;
};
