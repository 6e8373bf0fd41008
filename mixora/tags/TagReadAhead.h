// Reads song files' tags on a worker thread a little ahead of an import, so that the tags of
// the next file are ready when the import reaches it while the current one is written to the
// library. A file that changed after it was read is read again by the import itself.
#pragma once

#include "uMP3Tag_Mixora.h"

#include <QHash>
#include <QString>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

// The size and modification time a file had when it was looked at: when they are unchanged,
// the tags read then are still the file's tags. Read with one stat(), in nanoseconds since
// the epoch: the import takes it for every file, and local-time dates would look at the
// time zone file each time.
struct TFileStamp {
    qint64 Size = -1; // -1: the file is not there
    qint64 ModifiedNs = 0;
    bool operator==(const TFileStamp&) const = default;
};
TFileStamp FileStamp(const QString& path);
// The file changed less than seconds ago (or is not there): it may still be being written.
bool ChangedWithin(const TFileStamp& stamp, int seconds);

class TagReadAhead {
public:
    // settleSeconds: a file changed more recently than this is not read (the import skips it
    // as still being written, or reads it itself once it has settled).
    explicit TagReadAhead(int settleSeconds);
    ~TagReadAhead();
    TagReadAhead(const TagReadAhead&) = delete;
    TagReadAhead& operator=(const TagReadAhead&) = delete;

    // Queues a file; the worker starts with the first one.
    void add(const QString& path);
    // The tags of a queued file when they were read from the file as stamp describes it,
    // waiting while the worker is reading it. Nothing for a file that was not queued, not
    // read (it could not be opened or had just changed), or that changed since; a file still
    // waiting in the queue is taken out of it, for the caller to read now. An error the
    // reader threw comes out here.
    std::optional<TTagInfo> take(const QString& path, const TFileStamp& stamp);
    // Files queued or read and not taken yet.
    int pending();
    // Waits until every queued file has been read.
    void waitIdle();
    // Stops the worker after the file it is reading and forgets the rest.
    void stop();

private:
    struct Entry {
        bool done = false;
        bool read = false;
        TFileStamp stamp;
        TTagInfo tags;
        std::exception_ptr error;
    };
    void run();

    const int m_settleSeconds;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QString> m_queue;
    QHash<QString, Entry> m_entries;
    QString m_reading;
    bool m_stopping = false;
    std::thread m_thread;
};
