#include "TagReadAhead.h"

#include <QFile>
#include <sys/stat.h>
#include <time.h>

TFileStamp FileStamp(const QString& path) {
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool ChangedWithin(const TFileStamp& stamp, int seconds) {
    if (stamp.Size < 0)
        return true;
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 nowNs = qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    return nowNs - stamp.ModifiedNs < qint64(seconds) * 1000000000;
}

TagReadAhead::TagReadAhead(int settleSeconds) : m_settleSeconds(settleSeconds) {}

TagReadAhead::~TagReadAhead() {
    stop();
}

void TagReadAhead::add(const QString& path) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping || m_entries.contains(path))
            return;
        m_entries.insert(path, Entry());
        m_queue.push_back(path);
    }
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
    m_changed.notify_all();
}

std::optional<TTagInfo> TagReadAhead::take(const QString& path, const TFileStamp& stamp) {
    std::unique_lock lock(m_mutex);
    auto found = m_entries.find(path);
    if (found == m_entries.end())
        return std::nullopt;
    if (!found->done && m_reading != path) {
        // Not started yet: reading it here is quicker than waiting for the files before it.
        std::erase(m_queue, path);
        m_entries.erase(found);
        return std::nullopt;
    }
    m_changed.wait(lock, [this, &path] { return m_entries.value(path).done; });
    const Entry entry = m_entries.take(path);
    lock.unlock();
    if (entry.error)
        std::rethrow_exception(entry.error);
    if (!entry.read || !(entry.stamp == stamp))
        return std::nullopt;
    return entry.tags;
}

int TagReadAhead::pending() {
    std::lock_guard lock(m_mutex);
    return int(m_entries.size());
}

void TagReadAhead::waitIdle() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_queue.empty() && m_reading.isEmpty(); });
}

void TagReadAhead::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    m_entries.clear();
    m_stopping = false;
}

void TagReadAhead::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return;
        const QString path = m_queue.front();
        m_queue.pop_front();
        m_reading = path;
        lock.unlock();

        Entry entry;
        try {
            // The same checks the import makes before it reads a file: one that cannot be
            // opened or has just changed is left alone.
            entry.stamp = FileStamp(path);
            QFile probe(path);
            if (!ChangedWithin(entry.stamp, m_settleSeconds) && probe.open(QIODevice::ReadOnly)) {
                probe.close();
                entry.tags = ReadTags(path);
                entry.read = true;
            }
        } catch (...) {
            entry.error = std::current_exception();
        }
        entry.done = true;

        lock.lock();
        m_reading.clear();
        // Taken out meanwhile by stop(): the result is dropped.
        if (m_entries.contains(path))
            m_entries[path] = entry;
        m_changed.notify_all();
    }
}
