#include "devicesearcher.h"

#include "shared/bluetooth/kvbluetoothscanner.h"
#include "shared/devicesearcher/devicejson.h"
#include "shared/logmessage.h"
#include "shared/networkdevicescanner/networkdevicescanner.h"

#include <QNetworkInterface>
#include <QThreadPool>

#include <algorithm>

DeviceSearcher::DeviceSearcher(KvBluetoothScanner *bluetooth, QObject *parent)
    : QObject(parent), m_bluetooth(bluetooth), m_ports(DevicePorts::probed()),
      m_workers(qMax(1, QThreadPool::globalInstance()->maxThreadCount()))
{
    m_thread.setObjectName(QStringLiteral("DeviceSearcher"));
    if (m_bluetooth) {
        connect(m_bluetooth, &KvBluetoothScanner::deviceDiscovered, this,
                [this](const BluetoothDevice &device) { onBluetoothDevice(device); });
    }
}

DeviceSearcher::~DeviceSearcher()
{
    dropScanners();
    m_thread.quit();
    m_thread.wait();
}

void DeviceSearcher::setWorkerCount(int workers)
{
    m_workers = qMax(1, workers);
}

void DeviceSearcher::start()
{
    dropScanners();
    ++m_search;
    m_finishedWorkers = 0;
    m_bluetoothSeen.clear();
    if (!m_thread.isRunning())
        m_thread.start();

    const QList<QHostAddress> addresses = m_addresses.isEmpty() ? localNetworkAddresses() : m_addresses;
    KV_LOG(LogInfo, "DeviceSearcher::start",
           "[DEVICES][SEARCH] op=start addresses=" << addresses.size() << " ports=" << m_ports.size()
                                                   << " workers=" << m_workers);
    QList<QList<QHostAddress>> shares(m_workers);
    for (qsizetype i = 0; i < addresses.size(); ++i)
        shares[i % m_workers] << addresses.at(i);

    const quint64 search = m_search;
    for (const QList<QHostAddress> &share : std::as_const(shares)) {
        auto *scanner = new NetworkDeviceScanner(share, m_ports);
        scanner->setProbeTimeout(m_timeoutMs);
        scanner->setDialPorts(m_dialPorts);
        scanner->moveToThread(&m_thread);
        // The finished relay: the search ends with its last worker.
        connect(scanner, &NetworkDeviceScanner::finished, this, [this, search] {
            if (search != m_search)
                return;
            if (++m_finishedWorkers >= m_workers)
                Q_EMIT finished();
        });
        // The device relay.
        connect(scanner, &NetworkDeviceScanner::newDevice, this, [this, search](const QJsonObject &device) {
            if (search == m_search)
                Q_EMIT deviceSearched(QJsonObject(device));
        });
        m_scanners << scanner;
        QMetaObject::invokeMethod(scanner, &NetworkDeviceScanner::start, Qt::QueuedConnection);
    }
    if (m_bluetooth)
        m_bluetooth->start();
}

void DeviceSearcher::stop()
{
    for (NetworkDeviceScanner *scanner : std::as_const(m_scanners))
        QMetaObject::invokeMethod(scanner, &NetworkDeviceScanner::stop, Qt::QueuedConnection);
    if (m_bluetooth)
        m_bluetooth->stop();
}

void DeviceSearcher::onBluetoothDevice(const BluetoothDevice &device)
{
    if (device.address.isEmpty() || m_bluetoothSeen.contains(device.address))
        return;
    m_bluetoothSeen.insert(device.address);
    Q_EMIT deviceSearched(QJsonObject{{QStringLiteral("name"), device.name},
                                      {QStringLiteral("macAddress"), device.address},
                                      {QStringLiteral("connectionType"), QStringLiteral("bluetooth")}});
}

void DeviceSearcher::dropScanners()
{
    // A worker is deleted on its own thread; its events still queued for this
    // search are ignored by the relays.
    for (NetworkDeviceScanner *scanner : std::as_const(m_scanners)) {
        disconnect(scanner, nullptr, this, nullptr);
        QMetaObject::invokeMethod(scanner, &NetworkDeviceScanner::stop, Qt::QueuedConnection);
        scanner->deleteLater();
    }
    m_scanners.clear();
}

QList<QHostAddress> DeviceSearcher::localNetworkAddresses()
{
    QList<QHostAddress> hosts;
    QSet<quint32> own;
    QSet<quint32> networks;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)
            || (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            own.insert(ip.toIPv4Address());
            networks.insert(ip.toIPv4Address() & 0xFFFFFF00u);
        }
    }
    QList<quint32> sorted(networks.cbegin(), networks.cend());
    std::sort(sorted.begin(), sorted.end());
    for (const quint32 network : std::as_const(sorted)) {
        for (quint32 host = 1; host < 255; ++host) {
            if (!own.contains(network | host))
                hosts << QHostAddress(network | host);
        }
    }
    return hosts;
}
