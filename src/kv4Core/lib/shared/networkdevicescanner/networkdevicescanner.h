#pragma once

#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QTimer>

class QTcpSocket;

// One worker of the local-network device search: probes its share of
// addresses on every probe port in turn, one TCP connection at a time, and
// reports each probe that reaches the connected state as a device (the
// connection is dropped at once; nothing is sent). A probe that is refused
// fails at once; one that gets no answer is given up after the probe
// time-out. Lives on the searcher's thread.
class NetworkDeviceScanner : public QObject
{
    Q_OBJECT
public:
    NetworkDeviceScanner(QList<QHostAddress> addresses, QList<int> ports, QObject *parent = nullptr);
    ~NetworkDeviceScanner() override;

    void setProbeTimeout(int ms) { m_timeoutMs = ms; }
    // The port actually dialled for a probe port (itself unless named here):
    // a device reached through a forwarded port is still reported under the
    // port it serves.
    void setDialPorts(const QHash<int, int> &dialPorts) { m_dialPorts = dialPorts; }

public Q_SLOTS:
    void start();
    // Ends the share at once; `finished` follows.
    void stop();

Q_SIGNALS:
    void newDevice(QJsonObject device);
    void finished();

private:
    void probeNext();
    void onConnected();
    void probeDone();
    void dropSocket();

    QList<QHostAddress> m_addresses;
    QList<int> m_ports;
    QHash<int, int> m_dialPorts;
    qsizetype m_next = 0;
    int m_timeoutMs = 1500;
    bool m_running = false;
    QTcpSocket *m_socket = nullptr;
    QTimer m_timeout;
};
