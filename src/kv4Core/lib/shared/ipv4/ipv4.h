#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QStringList>

// IPv4 helpers over the machine's network interfaces.

// (b AND mask) equals (a AND mask), on the 32-bit values.
bool isSameSubnet(const QHostAddress &a, const QHostAddress &b, const QHostAddress &mask);

// The address entries of every interface that is up and not a loopback interface,
// in the system's order.
QList<QNetworkAddressEntry> activeInterfaceEntries();

// The usable IPv4 addresses among `entries` (not loopback, not 169.254.0.0/16, not
// multicast) as dotted text, in order, duplicates included.
QStringList localIPv4Addresses(const QList<QNetworkAddressEntry> &entries);
QStringList localIPv4Addresses();

// The first candidate that lies in the subnet of one of the IPv4, non-loopback
// `entries`, unchanged; empty when none does. Candidates that do not parse are skipped.
QString pickLocalAddress(const QStringList &candidates, const QList<QNetworkAddressEntry> &entries);
QString pickLocalAddress(const QStringList &candidates);
