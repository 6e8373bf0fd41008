// Who has a database folder open, across programs: every connection holds a shared
// flock() on "mixora.db.lock" through one descriptor per folder and process; an
// exclusive table open upgrades it, so it fails while another program is connected.
#pragma once

#include <QString>
#include <memory>
#include <mutex>

class TAdsFolderLock {
public:
    // The process's shared lock on folder, taken when no connection of this process
    // holds it yet. Waits up to timeoutMs while another program uses the folder
    // exclusively, then throws EAdsDatabaseError.
    static std::shared_ptr<TAdsFolderLock> Acquire(const QString& folder, int timeoutMs);

    ~TAdsFolderLock();
    TAdsFolderLock(const TAdsFolderLock&) = delete;
    TAdsFolderLock& operator=(const TAdsFolderLock&) = delete;

    // Upgrades to an exclusive lock without waiting; false while another program
    // holds the folder. Nested calls in one process count.
    bool TryExclusive();
    // Back to shared once every TryExclusive that succeeded is released.
    void ReleaseExclusive();

    QString Folder() const { return m_folder; }
    static constexpr const char* FileName = "mixora.db.lock";

private:
    TAdsFolderLock(QString folder, int fd);

    QString m_folder;
    int m_fd;
    int m_exclusive = 0;
    std::mutex m_mutex;
};
