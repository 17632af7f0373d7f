#include "networkdevicescanner.h"

#include "shared/devicesearcher/devicejson.h"

#include <QTcpSocket>

NetworkDeviceScanner::NetworkDeviceScanner(QList<QHostAddress> addresses, QList<int> ports, QObject *parent)
    : QObject(parent), m_addresses(std::move(addresses)), m_ports(std::move(ports)), m_timeout(this)
{
    // The timer is a child, so it moves to the searcher's thread with the worker.
    m_timeout.setSingleShot(true);
    m_timeout.setTimerType(Qt::PreciseTimer);
    connect(&m_timeout, &QTimer::timeout, this, &NetworkDeviceScanner::probeDone);
}

NetworkDeviceScanner::~NetworkDeviceScanner()
{
    dropSocket();
}

void NetworkDeviceScanner::start()
{
    if (m_running)
        return;
    m_running = true;
    m_next = 0;
    probeNext();
}

void NetworkDeviceScanner::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_timeout.stop();
    dropSocket();
    Q_EMIT finished();
}

void NetworkDeviceScanner::probeNext()
{
    if (!m_running)
        return;
    if (m_ports.isEmpty() || m_next >= m_addresses.size() * m_ports.size()) {
        m_running = false;
        Q_EMIT finished();
        return;
    }
    const QHostAddress &address = m_addresses.at(m_next / m_ports.size());
    const int port = m_ports.at(m_next % m_ports.size());
    ++m_next;

    m_socket = new QTcpSocket(this);
    m_socket->setProperty("Host", address.toString());
    m_socket->setProperty("Port", port);
    connect(m_socket, &QTcpSocket::connected, this, &NetworkDeviceScanner::onConnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &NetworkDeviceScanner::probeDone);
    m_timeout.start(m_timeoutMs);
    m_socket->connectToHost(address, quint16(m_dialPorts.value(port, port)));
}

void NetworkDeviceScanner::onConnected()
{
    const QHostAddress address(m_socket->property("Host").toString());
    QJsonObject device = deviceJson(address, m_socket->property("Port").toInt());
    device.insert(QStringLiteral("connectionType"), QStringLiteral("ip"));
    Q_EMIT newDevice(device);
    probeDone();
}

void NetworkDeviceScanner::probeDone()
{
    m_timeout.stop();
    dropSocket();
    // The next probe starts from the event loop, never from inside a socket's
    // own signal.
    QMetaObject::invokeMethod(this, &NetworkDeviceScanner::probeNext, Qt::QueuedConnection);
}

void NetworkDeviceScanner::dropSocket()
{
    if (!m_socket)
        return;
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
}
