#include "uIPRemoteSettings.h"

#include "uSettings.h"

// Copies the four remote-server keys into a TIPRemoteSettings, with no checks or defaults of its
// own.
TIPRemoteSettings IPRemoteSettings(const TMixoraSettings& settings) {
    TIPRemoteSettings remote;
    remote.Enabled = settings.Bool(QStringLiteral("IPRemote"));
    remote.Port = settings.Int(QStringLiteral("IPRemotePort"));
    remote.Allow = settings.Str(QStringLiteral("IPRemoteAllow"));
    remote.MaxClients = settings.Int(QStringLiteral("IPRemoteMaxClients"));
    return remote;
}
