/*
 * Finds peers through one UDP socket on the discovery port, used for both sending and hearing.
 * start() binds it and broadcasts; each datagram heard passes through take() and read(), which
 * checks its form and signature, before it is answered and reported. onNetworkChanged() serves
 * both the platform's network signals and the rebind timer, repeating address refresh, bind and
 * broadcast. m_waiting limits the waiting and available signals to changes of state. Signing has
 * to be set before start(), whose first broadcast uses whatever secret is there.
 */
#include "websocketbeacon.h"

#include "services/syncdb/shared/pointsecret.h"
#include "shared/logmessage.h"

#include <QDateTime>
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QTimer>
#include <QUdpSocket>

namespace {
// The three prefixes differ right after "KXPEER", so none begins another and the order of the
// startsWith() checks doesn't matter.
const QByteArray AnnouncePrefix = QByteArrayLiteral("KXPEER:");
const QByteArray AckPrefix = QByteArrayLiteral("KXPEER-ACK:");
const QByteArray SignedPrefix = QByteArrayLiteral("KXPEER2:");

// Whether the platform's network-information backend loaded; the first call decides.
bool networkInformationLoaded()
{
    // A static local is set once, so a failed load is not tried again in this process.
    static const bool loaded = QNetworkInformation::loadDefaultBackend();
    return loaded;
}

// The dotted IPv4 text of an address that has an IPv4 form (mapped ones included).
QString hostText(const QHostAddress &address)
{
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    return isIpv4 ? QHostAddress(ipv4).toString() : address.toString();
}
} // namespace

WebSocketBeacon::WebSocketBeacon(quint16 discoveryPort, quint16 wsPort, QObject *parent)
    : QObject(parent), m_discoveryPort(discoveryPort), m_wsPort(wsPort), m_rebind(new QTimer(this))
{
    m_rebind->setInterval(RebindMs);
    connect(m_rebind, &QTimer::timeout, this, &WebSocketBeacon::onNetworkChanged);
}

// With a secret, the id must be non-empty and hold no ':', because readSigned() splits there:
// "till:1" would make six fields instead of five and be refused as a bad signature.
void WebSocketBeacon::setSigning(const QByteArray &secret, const QString &id)
{
    m_secret = secret;
    m_id = id;
}

void WebSocketBeacon::start()
{
    m_started = true;
    refreshOwnAddresses();
    subscribeToNetworkChanges();
    if (!bindSocket()) {
        m_waiting = true;
        Q_EMIT waitingForNetwork();
        m_rebind->start();
        return;
    }
    KV_LOG(LogDebug, "WebSocketBeacon::start",
           "[SYNCDB] op=start status=ok discovery-port=" << m_discoveryPort << " ws-port=" << m_wsPort);
    // Zero means no interface took a broadcast; the datagram to this machine itself is not
    // counted.
    if (broadcastBeacon() == 0 && !m_waiting) {
        KV_LOG(LogWarning, "WebSocketBeacon::start",
               "[SYNCDB] op=beacon status=waiting-for-network reason=no-broadcast-interfaces");
        m_waiting = true;
        Q_EMIT waitingForNetwork();
    }
}

void WebSocketBeacon::stop()
{
    m_started = false;
    m_rebind->stop();
    if (!m_socket)
        return;
    m_socket->close();
    // Deleted later, not at once, because a slot of peerDiscovered may call this while the socket
    // is still emitting readyRead.
    m_socket->deleteLater();
    m_socket = nullptr;
}

quint16 WebSocketBeacon::parseDatagram(const QByteArray &datagram, bool *announcement)
{
    QByteArray digits;
    if (datagram.startsWith(AnnouncePrefix)) {
        *announcement = true;
        digits = datagram.mid(AnnouncePrefix.size());
    } else if (datagram.startsWith(AckPrefix)) {
        *announcement = false;
        digits = datagram.mid(AckPrefix.size());
    } else {
        return 0;
    }
    bool ok = false;
    // "KXPEER:8080" gives 8080; missing digits, other text or a number above 65535 fail the
    // conversion and give 0.
    const ushort port = digits.toUShort(&ok, 10);
    return ok ? port : 0;
}

bool WebSocketBeacon::read(const QByteArray &datagram, Heard *heard, QString *refusal)
{
    if (datagram.startsWith(SignedPrefix)) {
        if (m_secret.isEmpty()) {
            *refusal = QStringLiteral("signed-without-secret");
            return false;
        }
        return readSigned(datagram, heard, refusal);
    }
    heard->port = parseDatagram(datagram, &heard->announcement);
    // Checked before the secret, so a datagram without a usable port is dropped silently instead
    // of being reported as unsigned.
    if (heard->port == 0)
        return false;
    if (!m_secret.isEmpty()) {
        *refusal = QStringLiteral("unsigned");
        return false;
    }
    return true;
}

bool WebSocketBeacon::readSigned(const QByteArray &datagram, Heard *heard, QString *refusal)
{
    // The proof follows the last colon, and everything before it is the signed body: prefix, kind,
    // port, counter and id, five fields in all.
    const qsizetype macAt = datagram.lastIndexOf(':');
    const QByteArray body = datagram.left(macAt);
    const QList<QByteArray> fields = body.split(':');
    if (macAt < 0 || fields.size() != 5 ||
        !PointSecret::proves(m_secret, body, QString::fromLatin1(datagram.mid(macAt + 1)))) {
        *refusal = QStringLiteral("bad-signature");
        return false;
    }
    bool portOk = false;
    bool counterOk = false;
    heard->announcement = fields.at(1) == "A";
    heard->port = fields.at(2).toUShort(&portOk);
    const qint64 counter = fields.at(3).toLongLong(&counterOk);
    heard->id = QString::fromUtf8(fields.at(4));
    // The proof held but the content is unusable: dropped with no refusal reported.
    if (!portOk || !counterOk || heard->id.isEmpty() || (fields.at(1) != "A" && fields.at(1) != "K"))
        return false;
    // Counts in both directions: a sender whose clock is 11 minutes ahead is as stale as one 11
    // minutes behind.
    if (qAbs(QDateTime::currentMSecsSinceEpoch() - counter) > FreshnessMs) {
        *refusal = QStringLiteral("stale");
        return false;
    }
    // This terminal's own, heard back: dropped by the caller, its counters untouched.
    if (heard->id == m_id)
        return true;
    // Played back: taken once already, or older than one taken.
    if (counter <= m_counters.value(heard->id, 0)) {
        *refusal = QStringLiteral("replayed");
        return false;
    }
    // Stored only after every check has passed. With 1000 stored, 1000 and 999 are refused and
    // 1001 is taken, so a datagram overtaken by a later one from the same sender is lost too.
    m_counters.insert(heard->id, counter);
    return true;
}

void WebSocketBeacon::onDatagramReceived()
{
    // After a read the socket signals again while datagrams wait, so a flood
    // is read a pass at a time and the event loop runs in between.
    for (int pass = 0; pass < DatagramsPerPass && m_socket && m_socket->hasPendingDatagrams(); ++pass)
        take();
}

void WebSocketBeacon::take()
{
    quint16 senderPort = 0;
    // The buffer is one byte larger than the limit, so a datagram cut off to fit still shows as
    // 513 bytes and is dropped instead of passing for a whole one.
    const qint64 size = m_socket->readDatagram(m_buffer, sizeof m_buffer, &m_sender, &senderPort);
    if (size <= 0 || size > MaxDatagramBytes)
        return;
    // The cheapest check first, on the buffer as it is: none of ours is dropped with nothing made of it.
    const QByteArray datagram = QByteArray::fromRawData(m_buffer, size);
    // `datagram` points into m_buffer without a copy, so nothing may keep it beyond the next read.
    if (!datagram.startsWith(SignedPrefix) && !datagram.startsWith(AnnouncePrefix) && !datagram.startsWith(AckPrefix))
        return;
    Heard heard;
    QString refusal;
    if (!read(datagram, &heard, &refusal)) {
        if (!refusal.isEmpty())
            Q_EMIT announcementRefused(hostText(m_sender), refusal);
        return;
    }
    const QString host = hostText(m_sender);
    // Unsigned, this terminal knows itself by address and port together: with port 9000, a
    // datagram from its own address naming 9001 is another terminal on the same machine. Signed,
    // the id alone decides.
    if ((heard.port == m_wsPort && m_ownAddresses.contains(host) && heard.id.isEmpty()) ||
        (!heard.id.isEmpty() && heard.id == m_id))
        return;
    // Only announcements are answered; answering answers would keep two terminals replying to each
    // other forever.
    if (heard.announcement)
        sendAck(m_sender, senderPort);
    Q_EMIT peerDiscovered(host, heard.port, heard.id);
}

void WebSocketBeacon::onNetworkChanged()
{
    // stop() leaves the network signals connected, so they can still arrive here afterwards.
    if (!m_started)
        return;
    refreshOwnAddresses();
    // When the bind fails, the timer that start() set going keeps running and comes back here.
    if (!bindSocket())
        return;
    m_rebind->stop();
    const int sent = broadcastBeacon();
    KV_LOG(LogDebug, "WebSocketBeacon::onNetworkChanged", "[SYNCDB] op=network-changed beacon-interfaces=" << sent);
    if (sent == 0 && !m_waiting) {
        m_waiting = true;
        Q_EMIT waitingForNetwork();
    } else if (sent > 0 && m_waiting) {
        m_waiting = false;
        Q_EMIT networkAvailable();
    }
}

bool WebSocketBeacon::bindSocket()
{
    if (m_socket)
        return true;
    auto *socket = new QUdpSocket(this);
    // Discovery stays on the local network, whatever proxy the process uses.
    socket->setProxy(QNetworkProxy::NoProxy);
    // Sharing the address lets several terminals on one machine bind the same discovery port.
    if (!socket->bind(QHostAddress::AnyIPv4, m_discoveryPort,
                      QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        if (!m_bindFailing)
            KV_LOG(LogWarning, "WebSocketBeacon::bindSocket",
                   "[SYNCDB] op=start status=error reason=udp-bind-failed port=" << m_discoveryPort);
        m_bindFailing = true;
        socket->deleteLater();
        return false;
    }
    if (m_bindFailing)
        KV_LOG(LogInfo, "WebSocketBeacon::bindSocket", "[SYNCDB] op=start status=bound port=" << m_discoveryPort);
    m_bindFailing = false;
    connect(socket, &QUdpSocket::readyRead, this, &WebSocketBeacon::onDatagramReceived);
    // Set only after a successful bind, so a non-null m_socket means a bound one everywhere else.
    m_socket = socket;
    return true;
}

void WebSocketBeacon::refreshOwnAddresses()
{
    m_ownAddresses.clear();
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                m_ownAddresses << entry.ip().toString();
        }
    }
    // The datagram broadcastBeacon() sends to this machine comes back from this address, so it has
    // to count as own.
    m_ownAddresses << QStringLiteral("127.0.0.1");
}

int WebSocketBeacon::broadcastBeacon()
{
    if (!m_socket)
        return 0;
    int count = 0;
    if (!m_announceAddresses.isEmpty()) {
        for (const QHostAddress &address : std::as_const(m_announceAddresses)) {
            m_socket->writeDatagram(datagram(true), address, m_discoveryPort);
            ++count;
        }
        return count;
    }
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    const auto wanted = QNetworkInterface::IsUp | QNetworkInterface::IsRunning;
    for (const QNetworkInterface &interface : interfaces) {
        // Both flags must be set. Loopback is left out here and served by the separate send below.
        if ((interface.flags() & wanted) != wanted || interface.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        bool sent = false;
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            // IPv6 addresses have no broadcast, and some IPv4 links, such as point-to-point ones,
            // have none either.
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol || entry.broadcast().isNull())
                continue;
            m_socket->writeDatagram(datagram(true), entry.broadcast(), m_discoveryPort);
            sent = true;
        }
        // An interface with two IPv4 addresses gets two datagrams but counts once.
        if (sent)
            ++count;
    }
    // For other terminals on this machine. Not counted, so a machine with nothing but loopback
    // still returns 0 and is reported as waiting for the network.
    m_socket->writeDatagram(datagram(true), QHostAddress::LocalHost, m_discoveryPort);
    return count;
}

void WebSocketBeacon::sendAck(const QHostAddress &address, quint16 port)
{
    if (m_socket)
        m_socket->writeDatagram(datagram(false), address, port);
}

// A second datagram within one millisecond gets the last counter plus one, and so does one sent
// after the clock was set back, so receivers don't refuse it as replayed.
QByteArray WebSocketBeacon::datagram(bool announcement)
{
    if (m_secret.isEmpty())
        return (announcement ? AnnouncePrefix : AckPrefix) + QByteArray::number(m_wsPort);
    // Each datagram its own counter, so a receiver takes every one of them once.
    m_lastCounter = qMax(m_lastCounter + 1, QDateTime::currentMSecsSinceEpoch());
    const QByteArray body = SignedPrefix + (announcement ? "A:" : "K:") + QByteArray::number(m_wsPort) + ':' +
                            QByteArray::number(m_lastCounter) + ':' + m_id.toUtf8();
    // The proof text must hold no ':', since the receiver cuts at the last one.
    return body + ':' + PointSecret::proof(m_secret, body).toLatin1();
}

void WebSocketBeacon::subscribeToNetworkChanges()
{
    QNetworkInformation *information = networkInformationLoaded() ? QNetworkInformation::instance() : nullptr;
    if (!information) {
        KV_LOG(LogWarning, "WebSocketBeacon::subscribeToNetworkChanges",
               "[SYNCDB] op=beacon status=no-network-information-backend");
        return;
    }
    // The connections outlive stop(), so without UniqueConnection a second start() would make each
    // change broadcast twice.
    connect(information, &QNetworkInformation::reachabilityChanged, this, &WebSocketBeacon::onNetworkChanged,
            Qt::UniqueConnection);
    connect(information, &QNetworkInformation::transportMediumChanged, this, &WebSocketBeacon::onNetworkChanged,
            Qt::UniqueConnection);
}
