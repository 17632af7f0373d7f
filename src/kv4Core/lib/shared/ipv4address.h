#pragma once

#include <QHostAddress>
#include <QJsonArray>
#include <QList>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <QString>
#include <QStringList>

#include <array>

// The four octets of an IPv4 address, the first octet first.
using IPv4Octets = std::array<quint8, 4>;

// What the address functions read of one network interface; the machine's own
// interfaces come from `systemNetworkInterfaces`.
struct NetworkInterfaceInfo
{
    QString name;
    bool up = false;
    bool loopback = false;
    QNetworkInterface::InterfaceType type = QNetworkInterface::Unknown;
    QList<QNetworkAddressEntry> entries;
};

QList<NetworkInterfaceInfo> systemNetworkInterfaces();

// "a.b.c.d", each octet in decimal.
QString formatIPv4(const IPv4Octets &octets);
// Fills the octets from dotted text: each part's low 8 bits; a part that is no
// number, or is missing, gives 0.
void parseIPv4(const QString &text, IPv4Octets &octets);
// Octet by octet: a's octet when it is not 0, else b's.
QString mergeIPv4(const QString &a, const QString &b);
// Octet by octet: address AND mask.
QString networkAddress(const QString &address, const QString &mask);
// The following address; a null address after 255.255.255.255 or for an
// address that is not IPv4.
QHostAddress nextIPv4Address(const QHostAddress &address);
// True when b lies in a's network under the mask.
bool isSameSubnet(const QHostAddress &a, const QHostAddress &b, const QHostAddress &mask);

// The usable IPv4 addresses of the interfaces that are up and not loopback:
// no loopback, link-local (169.254/16) or multicast addresses.
QStringList localIPv4Addresses();
QStringList localIPv4Addresses(const QList<NetworkInterfaceInfo> &interfaces);
// The first candidate that lies in the network of one of the interfaces'
// IPv4 addresses (interfaces up and not loopback), or an empty text.
QString pickLocalAddress(const QStringList &candidates);
QString pickLocalAddress(const QStringList &candidates, const QList<NetworkInterfaceInfo> &interfaces);
// {"name", "ip", "mask"} for every IPv4 address of the wired, wireless or
// undetermined interfaces that are up and not loopback.
QJsonArray networkInterfacesJson();
QJsonArray networkInterfacesJson(const QList<NetworkInterfaceInfo> &interfaces);
