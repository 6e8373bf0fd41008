// What the remote server tests share: a client that speaks the wire on a real loopback
// socket and keeps every frame it receives, and a server over a real song database in a
// temporary program folder, made as a program makes it (port 0: a free one).
#pragma once

#include "LibraryFixture.h"
#include "WaitFor.h"
#include "WireClient.h"
#include "uIPRemote.h"
#include "uIPRemoteControl.h"
#include "uRecordStruct.h"

#include <memory>

inline QString RemoteGuid(int n) {
    return QStringLiteral("{%1-0000-0000-0000-000000000000}").arg(n, 8, 10, QLatin1Char('0'));
}

class RemoteTest : public LibraryTest {
protected:
    void SetUp() override {
        Open();
        host.DatabaseFolder = folder.path();
        host.TransitionInProgress = [this] { return transition; };
        control = std::make_unique<TIPRemoteControl>(host);
        ApplyRemote();
    }
    void TearDown() override {
        clients.clear();
        control.reset();
    }
    void ApplyRemote(int maxClients = 64, const QString& allow = QString()) {
        control->ApplySettings({true, 0, allow, maxClients});
        ASSERT_NE(control->Server(), nullptr);
        QObject::connect(control->Server(), &TIPRemote::CommandLogged,
                         [this](const QString& line) { logged << line; });
    }
    // Sends a command that does nothing and waits for its log line: whatever the client sent
    // before it has been handled.
    bool Settle(WireClient& client) {
        const int before = int(logged.size());
        client.command(QStringLiteral("NIETS"));
        return WaitFor([&] {
            return logged.size() > before && logged.last().contains(QStringLiteral(" NIETS "));
        });
    }
    TIPRemote& Server() { return *control->Server(); }

    // A connected client that has had its greeting (NOW and NEXT); its frames start empty.
    WireClient& Connect() {
        clients.push_back(std::make_unique<WireClient>(Server().Port()));
        WireClient& client = *clients.back();
        EXPECT_TRUE(client.connected());
        EXPECT_TRUE(client.waitFrames(2));
        client.clear();
        return client;
    }

    // Songs first..last in one statement: "Artist n", "Title n", genre Pop, identity
    // RemoteGuid(n), 205 470 ms long; available and not deleted.
    void AddSongs(int first, int last, const QString& titleTail = QString()) {
        Exec(QStringLiteral(
                 "WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                 "INSERT INTO MP3 (MP3GUID, Filename, Artist, Title, Genre, Year, Available, "
                 "Deleted, Duration) SELECT printf('{%08d-0000-0000-0000-000000000000}', i), "
                 "'song' || i || '.mp3', 'Artist ' || i, 'Title ' || i || '%3', 'Pop', '1999', "
                 "1, 0, 205470 FROM n")
                 .arg(first)
                 .arg(last)
                 .arg(titleTail));
    }
    // The record of a song as a deck would hand it over.
    static void Song(TRecordStruct& record, const QString& artist, const QString& title,
                     int duration, const QString& guid = RemoteGuid(1)) {
        record.Artist = artist;
        record.Title = title;
        record.Year = QStringLiteral("1984");
        record.Genre = QStringLiteral("Pop");
        record.Duration = duration;
        record.MP3GUID = guid;
    }

    TIPRemoteHost host;
    bool transition = false;
    std::unique_ptr<TIPRemoteControl> control;
    std::vector<std::unique_ptr<WireClient>> clients;
    // The action log's lines as the server writes them.
    QStringList logged;
};
