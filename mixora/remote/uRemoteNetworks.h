// Which computers may connect to the remote server: a list of networks, by default the
// loopback, private and link-local ones, that is this computer and the local network.
#pragma once

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class RemoteNetworks {
public:
    // The setting's default: loopback, private and link-local networks of IPv4 and IPv6.
    static const QString DefaultList;

    // The default list.
    RemoteNetworks();
    // A comma list of networks ("192.168.1.0/24", "10.0.0.0/8", "fd00::/8") or single
    // addresses. Entries that are not a network are left out and named in rejected; an empty
    // text gives the default list.
    static RemoteNetworks parse(const QString& text, QStringList* rejected = nullptr);

    // An IPv4 address that arrives in its IPv6-mapped form is looked at as IPv4.
    bool allows(const QHostAddress& address) const;
    const QList<QPair<QHostAddress, int>>& networks() const { return m_networks; }

private:
    QList<QPair<QHostAddress, int>> m_networks;
};
