#include "uHostNames.h"

#include <utility>

HostNameCache::HostNameCache(QObject* parent) : QObject(parent) {}

HostNameCache::~HostNameCache() {
    for (const int id : std::as_const(m_lookupIds))
        QHostInfo::abortHostLookup(id);
    // Whoever still waits gets the address: a log line is not lost for a missing name.
    const auto waiting = std::exchange(m_waiting, {});
    for (auto it = waiting.begin(); it != waiting.end(); ++it) {
        for (const auto& done : it.value())
            done(it.key());
    }
}

void HostNameCache::resolve(const QString& address, std::function<void(const QString& name)> done) {
    QString name;
    if (cached(address, name)) {
        done(name);
        return;
    }
    m_waiting[address].push_back(std::move(done));
    if (m_lookupIds.contains(address))
        return;
    ++m_lookups;
    // The answer arrives as an event on this thread; an answer for a cache that is gone
    // meanwhile is not delivered.
    const int id = QHostInfo::lookupHost(
        address, this, [this, address](const QHostInfo& info) { lookedUp(address, info); });
    // A lookup may have answered at once.
    if (!m_names.contains(address))
        m_lookupIds.insert(address, id);
}

bool HostNameCache::cached(const QString& address, QString& name) const {
    const auto it = m_names.constFind(address);
    if (it == m_names.constEnd())
        return false;
    name = *it;
    return true;
}

void HostNameCache::lookedUp(const QString& address, const QHostInfo& info) {
    m_lookupIds.remove(address);
    const QString name = info.error() == QHostInfo::NoError && !info.hostName().isEmpty()
                             ? info.hostName()
                             : address;
    remember(address, name);
    const auto waiting = m_waiting.take(address);
    for (const auto& done : waiting)
        done(name);
}

void HostNameCache::remember(const QString& address, const QString& name) {
    if (!m_names.contains(address))
        m_order.push_back(address);
    m_names.insert(address, name);
    if (int(m_order.size()) > MaxEntries) {
        const size_t drop = m_order.size() - MaxEntries;
        for (size_t i = 0; i < drop; ++i)
            m_names.remove(m_order[i]);
        m_order.erase(m_order.begin(), m_order.begin() + long(drop));
    }
}
