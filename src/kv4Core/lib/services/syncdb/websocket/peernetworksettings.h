#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>

// Where this terminal's WebSocket peer listens and announces itself, and the
// point secret: the settings group "local_sync", read together.
//   secret              the point secret (see PointSecret); empty (the default) switches the proof off
//   listen_address      the address the peer server listens on (any IPv4 address by default)
//   discovery_port      the beacon's UDP port (45678); 0 switches discovery off
//   announce_addresses  comma-separated addresses the beacon announces to;
//                       empty (the default) for the broadcast address of every interface
struct PeerNetworkSettings
{
    QByteArray secret;
    QHostAddress listenAddress = QHostAddress(QHostAddress::AnyIPv4);
    quint16 discoveryPort = 45678;
    QList<QHostAddress> announceAddresses;

    // From the application's settings store.
    static PeerNetworkSettings read();
};
