// A wait list over a real song database in a temporary program folder: songs with real files,
// a deck stand-in that records what is loaded onto it, and the dialogs scripted.
#pragma once

#include "LibraryFixture.h"
#include "uRecordStruct.h"
#include "uWaitList.h"

#include <QFile>
#include <QStringList>
#include <memory>

inline QString SongGuid(int n) {
    return QStringLiteral("{%1-0000-0000-0000-000000000000}").arg(n, 8, 10, QLatin1Char('0'));
}

// A deck as the wait list sees it.
class FakeDeck : public IWaitListDeck {
public:
    bool Armed() const override { return armed; }
    const TRecordStruct& CurrentSong() const override { return song; }
    bool LoadSong(const TRecordStruct& record, const QString& reason) override {
        song.Assign(record);
        loads << reason + QLatin1Char(' ') + record.MP3GUID;
        return true;
    }
    bool GetLocked() const override { return locked; }
    bool armed = false;
    bool locked = false;
    TRecordStruct song;
    QStringList loads;
};

class WaitListTest : public LibraryTest {
protected:
    void SetUp() override {
        Open();
        TWaitListHost host;
        host.FreeDeck = [this]() -> IWaitListDeck* { return freeDeck; };
        host.ReadSong = [this](const QString& guid, TRecordStruct& record) {
            return DataSet().FillRecordStruct(guid, record, false, false);
        };
        host.StatusText = [this] { return status; };
        host.SetStatus = [this](const QString& text) {
            status = text;
            statusLog << text;
        };
        host.FileMissing = [this](const QString& file) { missing << file; };
        host.SelectSong = [this](TRecordStruct& record) {
            int count = 0;
            DataSet().FillRecordStructForQuery(
                -1, QStringLiteral("Select * from MP3 where Available = True"), false, count,
                record);
        };
        list = std::make_unique<TWaitList>(host);
    }

    // Song n: "Artist n" - "Title n" with a real file unless told otherwise.
    QString AddSong(int n, int duration = 1000, bool available = true, bool withFile = true) {
        const QString file = folder.file(QStringLiteral("song%1.mp3").arg(n));
        if (withFile)
            folder.write(QStringLiteral("song%1.mp3").arg(n), "ID3");
        Exec(QStringLiteral("Insert Into MP3 (MP3GUID, Filename, Artist, Title, Genre, Album, "
                            "Track, Available, Deleted, Duration) VALUES ('%1', '%2', 'Artist "
                            "%3', 'Title %3', 'Pop', 'Album %4', '%5', %6, False, %7)")
                 .arg(SongGuid(n), file)
                 .arg(n)
                 .arg(n % 2)
                 .arg(100 - n)
                 .arg(available ? QStringLiteral("True") : QStringLiteral("False"))
                 .arg(duration));
        return SongGuid(n);
    }
    // Songs 1..count on the list, each added as a playlist copy adds it.
    void Queue(int count) {
        for (int n = 1; n <= count; ++n) {
            AddSong(n);
            ASSERT_TRUE(list->AddSongToWaitList(SongGuid(n), TWaitListCaller::CopyPlaylist));
        }
    }
    // The list's identities by song number, in order.
    QList<int> Order() const {
        QList<int> out;
        for (int i = 0; i < list->Count(); ++i)
            out << list->Entry(i)->MP3GUID.mid(1, 8).toInt();
        return out;
    }

    FakeDeck deck;
    IWaitListDeck* freeDeck = &deck;
    QString status = QStringLiteral("ready");
    QStringList statusLog;
    QStringList missing;
    std::unique_ptr<TWaitList> list;
};
