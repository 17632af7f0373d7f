#pragma once

#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QThread>

class KvBluetoothScanner;
class NetworkDeviceScanner;
struct BluetoothDevice;

// The search for the point's devices: fiscal registers, printers and card
// terminals on the local network, and Bluetooth devices when a scanner is
// given. The network probes run on the searcher's own thread, split among as
// many workers (NetworkDeviceScanner) as the global thread pool has threads;
// a worker waits on one connection at a time, so the workers' probes overlap.
// Only the addresses it is given are dialled; without any it takes the
// local IPv4 networks of the machine's interfaces (at most the 254 hosts of
// the /24 around each of its own addresses). Every found device is reported
// by `deviceSearched` on the searcher's thread; a Bluetooth device once per
// search. `finished` follows the last worker (and every later one that ends).
class DeviceSearcher : public QObject
{
    Q_OBJECT
public:
    explicit DeviceSearcher(KvBluetoothScanner *bluetooth = nullptr, QObject *parent = nullptr);
    ~DeviceSearcher() override;

    int workerCount() const { return m_workers; }
    void setWorkerCount(int workers);
    void setAddresses(const QList<QHostAddress> &addresses) { m_addresses = addresses; }
    void setProbePorts(const QList<int> &ports) { m_ports = ports; }
    void setDialPorts(const QHash<int, int> &dialPorts) { m_dialPorts = dialPorts; }
    void setProbeTimeout(int ms) { m_timeoutMs = ms; }

    // The hosts of the machine's local IPv4 networks, its own addresses left out.
    static QList<QHostAddress> localNetworkAddresses();

public Q_SLOTS:
    void start();
    void stop();

Q_SIGNALS:
    void finished();
    void deviceSearched(QJsonObject device);

private:
    void onBluetoothDevice(const BluetoothDevice &device);
    void dropScanners();

    QThread m_thread;
    KvBluetoothScanner *m_bluetooth;
    QList<NetworkDeviceScanner *> m_scanners;
    QList<QHostAddress> m_addresses;
    QList<int> m_ports;
    QHash<int, int> m_dialPorts;
    QSet<QString> m_bluetoothSeen;
    int m_workers;
    int m_finishedWorkers = 0;
    int m_timeoutMs = 1500;
    quint64 m_search = 0;
};
