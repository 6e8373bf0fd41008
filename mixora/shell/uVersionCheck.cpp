/*
 * Downloads the version file of a web site without blocking and reports the result once through
 * the Finished signal. Start builds the file's address with VersionFileUrl, then sends a single
 * GET request through a network manager that is created on first use. It guards the download size
 * while the data arrives. OnFinished checks the reply, writes the body to the target file and
 * reads the version back from that file with IniFile. FReply is the only state shared between
 * these steps, and while it is set no other check can start.
 */
#include "uVersionCheck.h"

#include "IniFile.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>

namespace {
// The version file is a few lines; anything far larger is not one.
constexpr qint64 kMaxVersionFileBytes = 1024 * 1024;
} // namespace

bool IsNewerVersion(const QString& remoteVersion, const QString& runningVersion) {
    // The result must be strictly greater than 0, so two equal texts are not newer.
    return QString::compare(remoteVersion, runningVersion, Qt::CaseSensitive) > 0;
}

QUrl VersionFileUrl(const QString& webSite) {
    QString base = webSite.trimmed();
    // All trailing slashes are removed before the file's path is added, so a site text ending in
    // "//" gives the same address as one without the slashes.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base.isEmpty())
        return {};
    // StrictMode makes a malformed address invalid instead of letting it be quietly corrected. The
    // isValid test below then rejects it.
    const QUrl url(base + QStringLiteral("/overzicht/mixora.ini"), QUrl::StrictMode);
    // The scheme is lowercased, so "HTTPS" passes the check as well as "https".
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return url;
}

TVersionCheck::TVersionCheck(QObject* parent) : QObject(parent) {}

TVersionCheck::~TVersionCheck() {
    // A check still running is aborted. FReply is a QPointer, so a reply that is already deleted
    // reads as null here.
    if (FReply)
        FReply->abort();
}

bool TVersionCheck::Start(const QString& webSite, const QString& targetFile) {
    // Only one reply at a time: while one is pending, Start refuses without changing FTarget.
    if (FReply)
        return false;
    const QUrl url = VersionFileUrl(webSite);
    if (url.isEmpty())
        return false;
    // The network manager is made once, on the first check, as a child of this object, and is
    // reused afterwards.
    if (!FNetwork)
        FNetwork = new QNetworkAccessManager(this);
    FTarget = targetFile;
    QNetworkRequest request(url);
    request.setTransferTimeout(FTimeout);
    // Always the file as it is now, never an old copy from a cache on the way.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    FReply = FNetwork->get(request);
    connect(FReply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        // Aborting as soon as more than the limit has arrived stops an oversized download early.
        // The abort ends in finished with an error, so Finished(false) follows.
        if (received > kMaxVersionFileBytes && FReply)
            FReply->abort();
    });
    connect(FReply, &QNetworkReply::finished, this, &TVersionCheck::OnFinished);
    return true;
}

void TVersionCheck::OnFinished() {
    QNetworkReply* reply = FReply;
    // FReply is cleared before any signal is emitted, so IsRunning is already false. A slot on
    // Finished may then start a new check.
    FReply = nullptr;
    if (!reply)
        return;
    // deleteLater, not delete, because the reply's own finished signal is still being handled.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        emit Finished(false, QString());
        return;
    }
    const QByteArray bytes = reply->readAll();
    // The size is checked again on the whole body, for a body that reached this point without the
    // progress check stopping it.
    if (bytes.size() > kMaxVersionFileBytes) {
        emit Finished(false, QString());
        return;
    }
    // QSaveFile writes to a temporary file and puts it in place only on commit. A failed write
    // therefore leaves any earlier file at FTarget as it was.
    QSaveFile file(FTarget);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        emit Finished(false, QString());
        return;
    }
    // The version is read back from the file that was just saved, with "0" when [Mixora] Version
    // is missing.
    IniFile ini(FTarget);
    emit Finished(true, ini.ReadString(QStringLiteral("Mixora"), QStringLiteral("Version"),
                                       QStringLiteral("0")));
}
