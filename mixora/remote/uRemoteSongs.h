// The song table as the remote server reads it: the songs a dump sends and the song a LOAD
// names. Each read is one statement with bound values that is read to its end and closed at
// once, so no read stays open between two requests to hold off the programs that write.
#pragma once

#include "AdsConnection.h"

#include <QList>
#include <QString>

class TRecordStruct;

// One song of a dump.
struct RemoteSong {
    qint64 row = 0; // the table's row number: dumps go in row order
    QString artist;
    QString title;
    QString genre;
    QString guid;
};

class RemoteSongs {
public:
    // The songs of the database in databaseFolder, on a connection of their own.
    explicit RemoteSongs(const QString& databaseFolder);

    // Up to limit songs after row `after`, in row order (a dump goes on from the last row it
    // sent). Only available songs that are not marked deleted.
    QList<RemoteSong> songsAfter(qint64 after, int limit);
    // Up to limit songs from position offset (0 the first) in row order.
    QList<RemoteSong> songsAt(qint64 offset, int limit);
    // The available song with this identity that is not marked deleted; false when there is
    // none or the text is not an identity.
    bool readSong(const QString& guid, TRecordStruct& record);

    TAdsConnection& connection() { return m_connection; }

private:
    QList<RemoteSong> read(const QString& sql, const QVariantList& values);

    TAdsConnection m_connection{QStringLiteral("IPRemote")};
};
