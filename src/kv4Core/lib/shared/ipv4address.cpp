#include "ipv4address.h"

#include <QJsonObject>

namespace {

bool isIPv4(const QHostAddress &address)
{
    return address.protocol() == QAbstractSocket::IPv4Protocol;
}

bool isUsable(const QHostAddress &address)
{
    const quint32 value = address.toIPv4Address();
    const quint32 first = value >> 24;
    const bool linkLocal = (value >> 16) == ((169u << 8) | 254u);
    const bool multicast = first >= 224 && first <= 239;
    return isIPv4(address) && !address.isLoopback() && !linkLocal && !multicast;
}

bool isActive(const NetworkInterfaceInfo &interface)
{
    return interface.up && !interface.loopback;
}

QString combine(const QString &a, const QString &b, quint8 (*op)(quint8, quint8))
{
    IPv4Octets left{}, right{}, result{};
    parseIPv4(a, left);
    parseIPv4(b, right);
    for (size_t i = 0; i < result.size(); ++i)
        result[i] = op(left[i], right[i]);
    return formatIPv4(result);
}

} // namespace

QList<NetworkInterfaceInfo> systemNetworkInterfaces()
{
    QList<NetworkInterfaceInfo> interfaces;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        interfaces.append({interface.name(), flags.testFlag(QNetworkInterface::IsUp),
                           flags.testFlag(QNetworkInterface::IsLoopBack), interface.type(),
                           interface.addressEntries()});
    }
    return interfaces;
}

QString formatIPv4(const IPv4Octets &octets)
{
    return QStringLiteral("%1.%2.%3.%4").arg(octets[0]).arg(octets[1]).arg(octets[2]).arg(octets[3]);
}

void parseIPv4(const QString &text, IPv4Octets &octets)
{
    const QStringList parts = text.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < qsizetype(octets.size()); ++i)
        octets[i] = i < parts.size() ? quint8(parts.at(i).toUInt() & 0xFF) : 0;
}

QString mergeIPv4(const QString &a, const QString &b)
{
    return combine(a, b, [](quint8 x, quint8 y) { return x != 0 ? x : y; });
}

QString networkAddress(const QString &address, const QString &mask)
{
    return combine(address, mask, [](quint8 x, quint8 y) { return quint8(x & y); });
}

QHostAddress nextIPv4Address(const QHostAddress &address)
{
    QStringList parts = address.toString().split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (!isIPv4(address) || parts.size() != 4)
        return {};
    for (qsizetype i = parts.size() - 1; i >= 0; --i) {
        const uint value = parts.at(i).toUInt();
        if (value <= 254) {
            parts[i] = QString::number(value + 1);
            return QHostAddress(parts.join(QLatin1Char('.')));
        }
        parts[i] = QStringLiteral("0");
    }
    return {};
}

bool isSameSubnet(const QHostAddress &a, const QHostAddress &b, const QHostAddress &mask)
{
    const quint32 bits = mask.toIPv4Address();
    return (b.toIPv4Address() & bits) == (a.toIPv4Address() & bits);
}

QStringList localIPv4Addresses()
{
    return localIPv4Addresses(systemNetworkInterfaces());
}

QStringList localIPv4Addresses(const QList<NetworkInterfaceInfo> &interfaces)
{
    QStringList addresses;
    for (const NetworkInterfaceInfo &interface : interfaces) {
        if (!isActive(interface))
            continue;
        for (const QNetworkAddressEntry &entry : interface.entries) {
            if (isUsable(entry.ip()))
                addresses << entry.ip().toString();
        }
    }
    return addresses;
}

QString pickLocalAddress(const QStringList &candidates)
{
    return pickLocalAddress(candidates, systemNetworkInterfaces());
}

QString pickLocalAddress(const QStringList &candidates, const QList<NetworkInterfaceInfo> &interfaces)
{
    for (const QString &candidate : candidates) {
        const QHostAddress address(candidate);
        if (address.isNull())
            continue;
        for (const NetworkInterfaceInfo &interface : interfaces) {
            if (!isActive(interface))
                continue;
            for (const QNetworkAddressEntry &entry : interface.entries) {
                const QHostAddress ip = entry.ip();
                if (isIPv4(ip) && !ip.isLoopback() && isSameSubnet(ip, address, entry.netmask()))
                    return candidate;
            }
        }
    }
    return {};
}

QJsonArray networkInterfacesJson()
{
    return networkInterfacesJson(systemNetworkInterfaces());
}

QJsonArray networkInterfacesJson(const QList<NetworkInterfaceInfo> &interfaces)
{
    QJsonArray result;
    for (const NetworkInterfaceInfo &interface : interfaces) {
        const bool wanted = interface.type == QNetworkInterface::Ethernet
            || interface.type == QNetworkInterface::Wifi || interface.type == QNetworkInterface::Unknown;
        if (!isActive(interface) || !wanted)
            continue;
        for (const QNetworkAddressEntry &entry : interface.entries) {
            if (!isIPv4(entry.ip()))
                continue;
            result.append(QJsonObject{{QStringLiteral("name"), interface.name},
                                      {QStringLiteral("ip"), entry.ip().toString()},
                                      {QStringLiteral("mask"), entry.netmask().toString()}});
        }
    }
    return result;
}
