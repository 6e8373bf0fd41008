// The check for a newer version on the product's web site: the version file is downloaded in
// the background, so the window never waits for the network, and every failure is swallowed.
#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

// Plain character comparison, as versions have always been compared: "1.1.5.10" is not newer
// than "1.1.5.9".
bool IsNewerVersion(const QString& remoteVersion, const QString& runningVersion);

// The address of the version file under a web site ("https://host/path"), or an empty URL when
// the text is not an http or https address with a host.
QUrl VersionFileUrl(const QString& webSite);

class TVersionCheck : public QObject {
    Q_OBJECT
public:
    explicit TVersionCheck(QObject* parent = nullptr);
    ~TVersionCheck() override;

    // How long the download may stall before it is given up (10 s unless set).
    void SetTimeout(int milliseconds) { FTimeout = milliseconds; }

    // Starts downloading the version file of the web site into targetFile. False when nothing
    // was started: no usable address, or a check is still running.
    bool Start(const QString& webSite, const QString& targetFile);
    bool IsRunning() const { return FReply != nullptr; }

signals:
    // Once per started check. ok is false when anything went wrong (network, HTTP status, a
    // file too large or not written); version is [Mixora] Version of the file ("0" when the
    // file lacks it).
    void Finished(bool ok, const QString& version);

private:
    void OnFinished();

    QNetworkAccessManager* FNetwork = nullptr;
    QPointer<QNetworkReply> FReply;
    QString FTarget;
    int FTimeout = 10000;
};
