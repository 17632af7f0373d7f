#include "ipv4.h"

#include <QNetworkInterface>

namespace {

bool isUsableIPv4Entry(const QNetworkAddressEntry &entry)
{
    const QHostAddress ip = entry.ip();
    return ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback();
}

} // namespace

bool isSameSubnet(const QHostAddress &a, const QHostAddress &b, const QHostAddress &mask)
{
    const quint32 m = mask.toIPv4Address();
    return (b.toIPv4Address() & m) == (a.toIPv4Address() & m);
}

QList<QNetworkAddressEntry> activeInterfaceEntries()
{
    QList<QNetworkAddressEntry> entries;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const auto flags = iface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        entries << iface.addressEntries();
    }
    return entries;
}

QStringList localIPv4Addresses(const QList<QNetworkAddressEntry> &entries)
{
    QStringList addresses;
    for (const QNetworkAddressEntry &entry : entries) {
        if (!isUsableIPv4Entry(entry))
            continue;
        const quint32 ip = entry.ip().toIPv4Address();
        const bool linkLocal = (ip >> 16) == 0xA9FE;
        const bool multicast = (ip >> 28) == 0xE;
        if (!linkLocal && !multicast)
            addresses << entry.ip().toString();
    }
    return addresses;
}

QStringList localIPv4Addresses()
{
    return localIPv4Addresses(activeInterfaceEntries());
}

QString pickLocalAddress(const QStringList &candidates, const QList<QNetworkAddressEntry> &entries)
{
    for (const QString &candidate : candidates) {
        const QHostAddress address(candidate);
        if (address.isNull())
            continue;
        for (const QNetworkAddressEntry &entry : entries) {
            if (isUsableIPv4Entry(entry) && isSameSubnet(entry.ip(), address, entry.netmask()))
                return candidate;
        }
    }
    return {};
}

QString pickLocalAddress(const QStringList &candidates)
{
    return pickLocalAddress(candidates, activeInterfaceEntries());
}
