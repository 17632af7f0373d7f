#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QUdpSocket;

// Lets the peer terminals of a sales point find each other: announces this
// terminal's WebSocket port by UDP broadcast ("KXPEER:<port>") on the
// discovery port when started and at every change of the network, answers
// every other terminal's announcement directly ("KXPEER-ACK:<port>"), and
// reports every terminal heard from. It opens no WebSocket connection itself.
class WebSocketBeacon : public QObject
{
    Q_OBJECT
public:
    WebSocketBeacon(quint16 discoveryPort, quint16 wsPort, QObject *parent = nullptr);

    // Where announcements go. Empty (the default): the broadcast address of
    // every running interface and 127.0.0.1. Given: only these addresses, each
    // send counted as one interface (several terminals on one machine announce
    // to 127.255.255.255 and nothing leaves it).
    void setAnnounceAddresses(const QList<QHostAddress> &addresses) { m_announceAddresses = addresses; }

    void start();
    void stop();

    bool isWaiting() const { return m_waiting; }

    // The port carried by a datagram of either kind; 0 when it is none of ours.
    static quint16 parseDatagram(const QByteArray &datagram, bool *announcement);

Q_SIGNALS:
    void peerDiscovered(QString host, ushort wsPort);
    void waitingForNetwork();
    void networkAvailable();

public Q_SLOTS:
    void onDatagramReceived();
    void onNetworkChanged();

private:
    bool bindSocket();
    void refreshOwnAddresses();
    int broadcastBeacon();
    void sendAck(const QHostAddress &address, quint16 port);
    void subscribeToNetworkChanges();

    quint16 m_discoveryPort;
    quint16 m_wsPort;
    QUdpSocket *m_socket = nullptr;
    QStringList m_ownAddresses;
    QList<QHostAddress> m_announceAddresses;
    bool m_waiting = false;
    bool m_started = false;
};
