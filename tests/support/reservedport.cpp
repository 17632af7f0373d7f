#include "reservedport.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QUdpSocket>

#include <utility>
#include <vector>

namespace {

// The kernel's range for ports handed out on their own (Linux's default when unreadable).
std::pair<int, int> ephemeralRange()
{
    QFile file(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (file.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> parts = file.readAll().simplified().split(' ');
        bool lowOk = false;
        bool highOk = false;
        const int low = parts.value(0).toInt(&lowOk);
        const int high = parts.value(1).toInt(&highOk);
        if (lowOk && highOk && low <= high)
            return {low, high};
    }
    return {32768, 60999};
}

// Every port of [20000, 65535] outside that range.
std::vector<quint16> candidates()
{
    const auto [low, high] = ephemeralRange();
    std::vector<quint16> ports;
    for (int port = 20000; port <= 65535; ++port) {
        if (port < low || port > high)
            ports.push_back(quint16(port));
    }
    return ports;
}

// Whether nobody holds `port` for TCP on 127.0.0.1 nor for UDP on any address.
bool freeNow(quint16 port)
{
    QTcpServer tcp;
    tcp.setProxy(QNetworkProxy::NoProxy);
    QUdpSocket udp;
    udp.setProxy(QNetworkProxy::NoProxy);
    return tcp.listen(QHostAddress::LocalHost, port) && udp.bind(QHostAddress::AnyIPv4, port);
}

} // namespace

ReservedPort::ReservedPort()
{
    const std::vector<quint16> ports = candidates();
    if (ports.empty())
        return;
    const QString folder = QDir::temp().filePath(QStringLiteral("kv-test-ports"));
    QDir().mkpath(folder);
    const size_t start = QRandomGenerator::global()->bounded(quint32(ports.size()));
    for (size_t i = 0; i < ports.size(); ++i) {
        const quint16 port = ports[(start + i) % ports.size()];
        auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(QString::number(port)));
        // Held for a test's whole life, never stale by age; a lock left by a
        // test process that died is taken over.
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0) || !freeNow(port))
            continue;
        m_lock = std::move(lock);
        m_number = port;
        return;
    }
}

ReservedPort::~ReservedPort() = default;
