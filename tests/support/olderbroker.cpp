/*
 * Plays the broker's side of MQTT at the level of bytes. `serve` gathers what each socket sends,
 * `packetLength` finds the whole packets in it and `answer` replies by packet type, noting granted
 * clients in `m_accepted`. `publishToAll` and `takeSessionsOver` write to that list alone. It all
 * runs on signals, so the owning thread has to process events for a client to be answered.
 */
#include "olderbroker.h"

#include <QTcpSocket>

namespace {

// The variable-length "remaining length" of an MQTT fixed header.
QByteArray remainingLength(qint64 length)
{
    // Seven bits a byte, lowest first, the top bit meaning that more follow: 300 gives 44 with the
    // top bit set (0xAC), then 2. Zero still takes one byte.
    QByteArray bytes;
    do {
        char byte = char(length % 128);
        length /= 128;
        if (length > 0)
            byte = char(byte | 0x80);
        bytes += byte;
    } while (length > 0);
    return bytes;
}

// The length of the packet at the start of `buffer` (header included), or -1 when it is not whole yet.
qint64 packetLength(const QByteArray &buffer)
{
    qint64 length = 0;
    qint64 factor = 1;
    // At most four length bytes are read. For 0xAC 0x02 the sum is 44 + 2 * 128 = 300, and the
    // packet is 303 bytes with its type byte.
    for (qsizetype i = 1; i < buffer.size() && i <= 4; ++i) {
        length += (quint8(buffer.at(i)) & 0x7f) * factor;
        if (!(quint8(buffer.at(i)) & 0x80))
            return buffer.size() >= i + 1 + length ? i + 1 + length : -1;
        factor *= 128;
    }
    return -1;
}

} // namespace

OlderBroker::OlderBroker()
{
    // Without a port given, the system picks a free one.
    listen(QHostAddress::LocalHost);
    connect(this, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections.
        while (QTcpSocket *socket = nextPendingConnection())
            serve(socket);
    });
}

OlderBroker::~OlderBroker()
{
    // The sockets' signals reach this object's members, which go before its children do.
    const QList<QTcpSocket *> sockets = findChildren<QTcpSocket *>();
    for (QTcpSocket *socket : sockets) {
        socket->disconnect(this);
        delete socket;
    }
}

void OlderBroker::serve(QTcpSocket *socket)
{
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        // `m_accepted` must not keep a pointer to a socket about to go. Deletion is deferred
        // because the socket is still emitting this signal.
        m_accepted.removeAll(socket);
        socket->deleteLater();
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        // TCP keeps no packet borders: a read may end inside a packet or hold several. The
        // unfinished rest waits in the socket's own property.
        QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
        for (qint64 length = packetLength(buffer); length > 0; length = packetLength(buffer)) {
            answer(socket, buffer.left(length));
            buffer.remove(0, length);
        }
        socket->setProperty("buffer", buffer);
    });
}

void OlderBroker::answer(QTcpSocket *socket, const QByteArray &packet)
{
    const quint8 type = quint8(packet.at(0)) >> 4;
    // The variable header starts after the fixed header's length bytes.
    qsizetype start = 1;
    while (quint8(packet.at(start)) & 0x80)
        ++start;
    ++start;
    if (type == 1) { // CONNECT: "\0\4MQTT", then the protocol level
        // The level follows two length bytes and the four letters "MQTT", hence 6; a packet too
        // short for it is recorded as -1.
        const int level = packet.size() > start + 6 ? int(quint8(packet.at(start + 6))) : -1;
        m_levels << level;
        if (level == 5 && m_takesVersion5) {
            // CONNACK with three more bytes: flags, reason 0 (success) and an empty property list.
            socket->write(QByteArray::fromHex("2003000000"));
            socket->setProperty("version5", true);
            m_accepted << socket;
            return;
        }
        if (level != 4) {
            socket->write(QByteArray::fromHex("20020001"));
            socket->flush();
            socket->disconnectFromHost();
            return;
        }
        socket->write(QByteArray::fromHex("20020000"));
        m_accepted << socket;
    } else if (type == 8) { // SUBSCRIBE: granted at QoS 0 under its packet id
        const bool version5 = socket->property("version5").toBool();
        // SUBACK repeats the packet id and adds one zero code, 3 bytes in all; MQTT 5 puts an
        // empty property list before the code, making 4.
        socket->write(QByteArray::fromHex(version5 ? "9004" : "9003") + packet.mid(start, 2)
                      + QByteArray(version5 ? 2 : 1, '\0'));
    } else if (type == 12) { // PINGREQ
        socket->write(QByteArray::fromHex("d000"));
    } else if (type == 3 && ((quint8(packet.at(0)) >> 1) & 3) == 1) { // PUBLISH of QoS 1: PUBACK
        // The packet id follows the topic: with a topic of 3 bytes it stands at `start` + 5.
        const qsizetype topicLength = (quint8(packet.at(start)) << 8) | quint8(packet.at(start + 1));
        socket->write(QByteArray::fromHex("4002") + packet.mid(start + 2 + topicLength, 2));
    }
}

void OlderBroker::publishToAll(const QString &topic, const QByteArray &payload)
{
    const QByteArray name = topic.toUtf8();
    QByteArray variable;
    // The topic goes out behind its length, high byte first; QoS 0 has no packet id.
    variable += char(name.size() >> 8);
    variable += char(name.size() & 0xff);
    variable += name;
    const QByteArray header = QByteArray(1, char(0x30)) + remainingLength(variable.size() + payload.size());
    for (QTcpSocket *socket : std::as_const(m_accepted)) {
        socket->write(header);
        socket->write(variable);
        socket->write(payload);
    }
}

void OlderBroker::takeSessionsOver()
{
    for (QTcpSocket *socket : std::as_const(m_accepted)) {
        // DISCONNECT with reason 0x8e, "session taken over", and no properties.
        socket->write(QByteArray::fromHex("e0028e00"));
        socket->flush();
        socket->disconnectFromHost();
    }
}
