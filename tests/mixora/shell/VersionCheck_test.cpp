// The version check against a small HTTP responder on loopback: what counts as newer, what the
// user is told, and that a slow, failing or missing server changes nothing.
#include "IniFile.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "WaitFor.h"
#include "uMainSettings.h"
#include "uStartTexts.h"
#include "uVersionCheck.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {
// Answers every GET with a fixed status and body, or never answers at all.
class TinyHttpServer : public QObject {
public:
    // Port 0 lets the system pick a free loopback port, which Address reads back. Each accepted
    // socket is parented to the server, so it is deleted with it. A failed listen is reported, but
    // construction still completes.
    explicit TinyHttpServer(int status, QByteArray body = {}, bool silent = false)
        : FStatus(status), FBody(std::move(body)), FSilent(silent) {
        EXPECT_TRUE(FServer.listen(QHostAddress::LocalHost, 0));
        connect(&FServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = FServer.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnRead(socket); });
            }
        });
    }
    QString Address() const {
        return QStringLiteral("http://127.0.0.1:%1").arg(FServer.serverPort());
    }
    // Holds the first line of each complete request header, in arrival order. It is filled even
    // when the server is silent, so a test can prove a request was made and also that none was.
    QStringList requests;

private:
    void OnRead(QTcpSocket* socket) {
        // Bytes collect per socket until the blank line that ends the headers. A request split
        // over several reads is then handled once. A request body is not waited for.
        QByteArray& buffer = FBuffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        requests << QString::fromLatin1(buffer.left(buffer.indexOf("\r\n")));
        // A silent server records the request but never answers, so the client can only end by its
        // own timeout.
        if (FSilent)
            return;
        // Any status other than 200 is sent with the reason "Not Found", which fits the 404 used
        // here.
        const QByteArray reason = FStatus == 200 ? "OK" : "Not Found";
        // Content-Length comes from the body's size, and Connection: close together with the
        // disconnect below ends the exchange after one reply.
        socket->write("HTTP/1.1 " + QByteArray::number(FStatus) + " " + reason +
                      "\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                      QByteArray::number(FBody.size()) + "\r\n\r\n" + FBody);
        socket->disconnectFromHost();
    }
    QTcpServer FServer;
    int FStatus;
    QByteArray FBody;
    bool FSilent;
    QHash<QTcpSocket*, QByteArray> FBuffers;
};

// A settings file that asks nothing at start, pointing the version check at `webSite`.
QString settingsFile(const TestFolder& dir, const QString& webSite, bool english = true,
                     bool check = true) {
    // Returns the path that dir.write gives back, which the TMainSettings constructor takes.
    // Language is 1 for English and 0 otherwise, and CheckVersion is 1 or 0 from `check`.
    return dir.write(QStringLiteral("mixora.ini"),
                     QStringLiteral("[Interface]\nLanguage=%1\nDarkColors=0\nCheckVersion=%2\n"
                                    "[Version]\nWhatsNew=1.1.5.9\nWebSite=%3\n")
                         .arg(english ? 1 : 0)
                         .arg(check ? 1 : 0)
                         .arg(webSite)
                         .toUtf8());
}
} // namespace

TEST(VersionCheck, VersionsCompareByPlainCharacters) {
    struct Case {
        const char* remote;
        const char* running;
        bool newer;
    };
    const Case cases[] = {
        {"1.1.5.10", "1.1.5.9", false}, {"1.1.6", "1.1.5.9", true}, {"1.1.5.9", "1.1.5.9", false},
        {"0", "1.0.0.1", false},        {"2.0", "10.0", true},      {"1.1.5.9a", "1.1.5.9", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNewerVersion(QLatin1String(c.remote), QLatin1String(c.running)), c.newer)
            << c.remote << " vs " << c.running;
}

// A blank value, a value with no scheme, a non-http scheme, and http with no host all give an
// empty URL. A valid address gets "/overzicht/mixora.ini" appended, and extra trailing slashes are
// collapsed, so "mixora//" yields a single separator.
TEST(VersionCheck, OnlyAnHttpAddressWithAHostIsAsked) {
    struct Case {
        const char* webSite;
        const char* url;
    };
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {"example.org", ""},
        {"ftp://example.org", ""},
        {"file:///etc", ""},
        {"http://", ""},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/overzicht/mixora.ini"},
        {"https://example.org/mixora//", "https://example.org/mixora/overzicht/mixora.ini"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VersionFileUrl(QLatin1String(c.webSite)).toString(), QLatin1String(c.url))
            << c.webSite;
}

// Every case expects the downloaded body to be stored verbatim in version.ini, whether or not it
// is newer. A message is expected only for the newer 1.1.6, in Dutch when Language=0. A body with
// no [Mixora] Version is treated as "0", so it shows nothing.
TEST(VersionCheck, ANewerVersionIsToldOnceAndTheFileKept) {
    struct Case {
        QByteArray body;
        bool english;
        QString expectedMessage; // empty: nothing is shown
    };
    const Case cases[] = {
        {"[Mixora]\r\nVersion=1.1.5.10\r\n", true, {}},
        {"[Mixora]\nVersion=1.1.6\n", true,
         QStringLiteral("A new version [1.1.6] is available on the Internet.\nVisit %1 to download "
                        "it.")},
        {"[Mixora]\nVersion=1.1.6\n", false,
         QStringLiteral("Op het internet is een nieuwe versie [1.1.6] beschikbaar.\nBezoek %1 om "
                        "hem te downloaden.")},
        {"[Other]\nVersion=9\n", true, {}}, // no version: "0"
    };
    for (const Case& c : cases) {
        TestFolder dir;
        TinyHttpServer server(200, c.body);
        ScriptedDialogs dialogs;
        TMainSettings main(settingsFile(dir, server.Address(), c.english),
                           QStringLiteral("1.1.5.9"), QRect(0, 0, 800, 600));
        int finished = 0;
        // Counts Finished emissions so the test can tell the request apart from the load that
        // started it.
        QObject::connect(&main.VersionCheck(), &TVersionCheck::Finished, [&] { ++finished; });
        ASSERT_TRUE(main.LoadSettings(false));
        // The load does not wait for the network.
        EXPECT_EQ(finished, 0);
        // WaitFor runs the event loop until the reply has been handled. The body goes into the
        // failure output to show which case failed.
        ASSERT_TRUE(WaitFor([&] { return finished == 1; })) << c.body.constData();
        EXPECT_EQ(server.requests,
                  QStringList{QStringLiteral("GET /overzicht/mixora.ini HTTP/1.1")});
        EXPECT_EQ(dir.read(QStringLiteral("version.ini")), c.body);
        // The message's %1 is filled with the server address, because that is the WebSite the
        // settings file points at.
        const QStringList expected = c.expectedMessage.isEmpty()
                                         ? QStringList{}
                                         : QStringList{QStringLiteral("message: ") +
                                                       c.expectedMessage.arg(server.Address())};
        EXPECT_EQ(dialogs.shown, expected) << c.body.constData();

        // Once per run, whatever the outcome: the next load starts no request.
        ASSERT_TRUE(main.LoadSettings(false));
        EXPECT_FALSE(main.VersionCheck().IsRunning());
        EXPECT_EQ(server.requests.size(), 1);
    }
}

// Three failures are tried: a 404 reply, a server that never answers, and a refused connection.
// The 300 ms timeout keeps the silent case short. The old version.ini must survive byte for byte,
// with Finished(false), no dialog, the check marked done and no MP3Error.Log written.
TEST(VersionCheck, FailuresAreSwallowed) {
    enum Kind { NotFound, Silent, NoServer };
    for (const Kind kind : {NotFound, Silent, NoServer}) {
        TestFolder dir;
        TinyHttpServer server(404, "[Mixora]\nVersion=9.9\n", kind == Silent);
        QString address = server.Address();
        if (kind == NoServer) {
            // The probe closes when the if-block ends, which frees its port so that connecting to
            // it is refused.
            QTcpServer probe; // a port on which nobody listens once the probe is gone
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
            address = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
        }
        dir.write(QStringLiteral("version.ini"), "[Mixora]\nVersion=old\n");
        ScriptedDialogs dialogs;
        TMainSettings main(settingsFile(dir, address), QStringLiteral("1.1.5.9"),
                           QRect(0, 0, 800, 600));
        main.VersionCheck().SetTimeout(300);
        bool ok = true;
        int finished = 0;
        QObject::connect(&main.VersionCheck(), &TVersionCheck::Finished, [&](bool success) {
            ok = success;
            ++finished;
        });
        ASSERT_TRUE(main.LoadSettings(false));
        ASSERT_TRUE(WaitFor([&] { return finished == 1; })) << kind;
        EXPECT_FALSE(ok) << kind;
        EXPECT_TRUE(dialogs.shown.isEmpty()) << kind;
        EXPECT_EQ(dir.read(QStringLiteral("version.ini")), "[Mixora]\nVersion=old\n") << kind;
        EXPECT_TRUE(main.VersionCheckDone());
        EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("MP3Error.Log")))) << kind;
    }
}

TEST(VersionCheck, NothingIsAskedWithoutAnAddressOrWithTheCheckOff) {
    // One server is shared by both passes, so its empty request list covers both of them.
    TinyHttpServer server(200, "[Mixora]\nVersion=9.9\n");
    for (const bool haveAddress : {false, true}) {
        TestFolder dir;
        ScriptedDialogs dialogs;
        // The first pass has the check on but no address; the second has an address but the check
        // off. Neither may start a request or show anything.
        TMainSettings main(settingsFile(dir, haveAddress ? server.Address() : QString(), true,
                                        /*check=*/!haveAddress),
                           QStringLiteral("1.1.5.9"), QRect(0, 0, 800, 600));
        ASSERT_TRUE(main.LoadSettings(false));
        EXPECT_FALSE(main.VersionCheck().IsRunning());
        EXPECT_TRUE(server.requests.isEmpty());
        EXPECT_TRUE(dialogs.shown.isEmpty());
    }
}
