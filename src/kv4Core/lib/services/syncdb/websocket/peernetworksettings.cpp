/*
 * Fills the settings from the application's store over the struct's defaults, so a missing or
 * unusable entry falls back to a fixed value instead of failing the read.
 */
#include "peernetworksettings.h"

#include "services/syncdb/shared/pointsecret.h"
#include "shared/logmessage.h"

#include <QSettings>

PeerNetworkSettings PeerNetworkSettings::read()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("local_sync"));
    PeerNetworkSettings read;
    read.secret = PointSecret::read();
    const QString listen = settings.value(QStringLiteral("listen_address")).toString().trimmed();
    if (!listen.isEmpty() && !read.listenAddress.setAddress(listen)) {
        KV_LOG(LogWarning, "PeerNetworkSettings::read",
               "[SYNC][WEBSOCKET] op=settings status=error key=listen_address value=" << listen);
        // Text that doesn't parse narrows the listener to this machine, while an absent entry
        // keeps the default of any IPv4 address.
        read.listenAddress = QHostAddress(QHostAddress::LocalHost);
    }
    bool portOk = false;
    const uint port = settings.value(QStringLiteral("discovery_port")).toUInt(&portOk);
    // Without portOk, missing or malformed text would read as 0 and switch discovery off; 70000 is
    // dropped, not wrapped to 4464.
    if (portOk && port <= 65535)
        read.discoveryPort = quint16(port);
    // A list written by QSettings, or one text of comma-separated addresses.
    QStringList announce = settings.value(QStringLiteral("announce_addresses")).toStringList();
    if (announce.size() == 1)
        announce = announce.first().split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &text : std::as_const(announce)) {
        const QHostAddress address(text.trimmed());
        if (!address.isNull())
            read.announceAddresses << address;
    }
    return read;
}
