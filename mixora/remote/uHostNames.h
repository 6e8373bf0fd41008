// The names of the computers that send remote commands, found by reverse lookup without
// holding up the program: a lookup runs in the background and its answer is kept.
#pragma once

#include <QHash>
#include <QHostInfo>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class HostNameCache : public QObject {
    Q_OBJECT
public:
    // Answers kept at most; the oldest go first when more arrive.
    static constexpr int MaxEntries = 1024;

    explicit HostNameCache(QObject* parent = nullptr);
    // Calls still waiting for a name are answered with the address.
    ~HostNameCache() override;

    // Calls done with the name of address (dotted or IPv6 text): at once when it is known,
    // else when the lookup ends, in the order of the calls. A lookup that finds no name
    // answers with the address itself.
    void resolve(const QString& address, std::function<void(const QString& name)> done);
    // The name when it is known already.
    bool cached(const QString& address, QString& name) const;
    // Lookups started so far (each address is looked up once while it is kept).
    int lookups() const { return m_lookups; }

private:
    void lookedUp(const QString& address, const QHostInfo& info);
    void remember(const QString& address, const QString& name);

    QHash<QString, QString> m_names;
    std::vector<QString> m_order; // addresses in the order their names arrived
    QHash<QString, std::vector<std::function<void(const QString&)>>> m_waiting;
    QHash<QString, int> m_lookupIds;
    int m_lookups = 0;
};
