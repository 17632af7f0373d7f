/*
 * Plays a WebSocket client by hand over a QSslSocket, plain or with a pre-shared key, to push one
 * huge frame at a local port. Everything runs on socket signals: the connection (or finished
 * handshake) triggers the upgrade request, a 101 answer triggers the frame header, and each report
 * of written bytes triggers more payload. The upgraded and ended flags gate these steps, so
 * payload cannot come before the header or after the end.
 */
#include "largeframedialler.h"

#include "peermessages.h"

#include <QHostAddress>
#include <QSslPreSharedKeyAuthenticator>

namespace {
// The masking key of every frame this dialler sends; the payload is 'x' under it.
const QByteArray Mask("\x11\x22\x33\x44", 4);
} // namespace

LargeFrameDialler::LargeFrameDialler(quint16 port, qint64 frameBytes, const QByteArray &secret, const QString &identity)
    : m_port(port), m_frameBytes(frameBytes)
{
    // A chunk is a whole number of masking keys long, so every chunk is masked alike.
    static_assert(ChunkBytes % 4 == 0);
    m_chunk.resize(ChunkBytes);
    // XOR with the mask works byte by byte, so the receiver unmasks this one prepared chunk to
    // plain 'x' wherever it falls in the payload.
    for (qsizetype i = 0; i < m_chunk.size(); ++i)
        m_chunk[i] = char('x' ^ Mask.at(i % 4));
    connect(&m_socket, &QSslSocket::readyRead, this, &LargeFrameDialler::onReadyRead);
    connect(&m_socket, &QSslSocket::bytesWritten, this, &LargeFrameDialler::feed);
    connect(&m_socket, &QSslSocket::encryptedBytesWritten, this, &LargeFrameDialler::feed);
    connect(&m_socket, &QSslSocket::disconnected, this, &LargeFrameDialler::end);
    // A refused connection reports an error without `disconnected`, so it has to end here; an
    // error that leaves the socket connected is not an end.
    connect(&m_socket, &QSslSocket::errorOccurred, this, [this] {
        if (m_socket.state() != QAbstractSocket::ConnectedState)
            end();
    });
    if (secret.isEmpty()) {
        connect(&m_socket, &QSslSocket::connected, this, &LargeFrameDialler::sendUpgrade);
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        return;
    }
    m_socket.setSslConfiguration(PeerMessages::linkTls());
    connect(&m_socket, &QSslSocket::preSharedKeyAuthenticationRequired, this,
            [secret, identity](QSslPreSharedKeyAuthenticator *authenticator) {
                authenticator->setIdentity(identity.toUtf8());
                // The key depends on the server's identity hint, which is known only once the
                // handshake asks for it.
                authenticator->setPreSharedKey(
                    PeerMessages::linkKey(secret, identity, QString::fromUtf8(authenticator->identityHint())));
            });
    connect(&m_socket, &QSslSocket::encrypted, this, &LargeFrameDialler::sendUpgrade);
    m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
}

void LargeFrameDialler::sendUpgrade()
{
    m_socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_port) +
                   "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
}

void LargeFrameDialler::onReadyRead()
{
    const QByteArray read = m_socket.readAll();
    // Later input is still read, and dropped, so it does not pile up in the socket.
    if (m_upgraded)
        return;
    m_answer += read;
    if (!m_answer.contains("\r\n\r\n"))
        return;
    if (!m_answer.startsWith("HTTP/1.1 101")) {
        m_socket.abort();
        return;
    }
    m_upgraded = true;
    sendHeader();
}

void LargeFrameDialler::sendHeader()
{
    // A final binary frame, masked, with a 64-bit length.
    QByteArray header("\x82\xff", 2);
    // The length goes out high byte first: 65536 becomes 00 00 00 00 00 01 00 00.
    for (int shift = 56; shift >= 0; shift -= 8)
        header += char((m_frameBytes >> shift) & 0xff);
    header += Mask;
    m_socket.write(header);
    m_sinceHeader.start();
    feed();
}

void LargeFrameDialler::feed()
{
    // The upgrade request's own written bytes also arrive here, before any header was sent.
    if (!m_upgraded || m_ended)
        return;
    while (m_sent < m_frameBytes && m_socket.state() == QAbstractSocket::ConnectedState &&
           m_socket.bytesToWrite() + m_socket.encryptedBytesToWrite() < ChunkBytes) {
        // The last piece may be short: 150000 bytes go as 65536, 65536 and 18928.
        const qint64 size = qMin(ChunkBytes, m_frameBytes - m_sent);
        if (m_socket.write(m_chunk.constData(), size) != size)
            return;
        m_sent += size;
    }
}

void LargeFrameDialler::end()
{
    // An abort or an error can report the end more than once; the first report fixes the time.
    if (m_ended)
        return;
    m_ended = true;
    if (m_sinceHeader.isValid())
        m_closedAfterMs = m_sinceHeader.elapsed();
}
