#include "peertlsserver.h"

#include "services/syncdb/websocket/peerproof.h"

#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslSocket>
#include <QTimer>

PeerTlsServer::PeerTlsServer(const QString &localId, const QByteArray &secret, int handshakeTimeoutMs, QObject *parent)
    : QTcpServer(parent), m_localId(localId), m_secret(secret), m_handshakeTimeoutMs(handshakeTimeoutMs)
{
    // Peers are reached on the local network directly, whatever proxy the process uses.
    setProxy(QNetworkProxy::NoProxy);
}

void PeerTlsServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setSslConfiguration(PeerProof::configuration(m_localId));
    const auto drop = [socket] {
        socket->disconnect();
        socket->abort();
        socket->deleteLater();
    };
    connect(socket, &QSslSocket::preSharedKeyAuthenticationRequired, this,
            [this, socket](QSslPreSharedKeyAuthenticator *authenticator) {
                const QString dialler = QString::fromUtf8(authenticator->identity());
                // No key, and the handshake fails: nobody dials in this terminal's name.
                if (dialler.isEmpty() || dialler == m_localId)
                    return;
                authenticator->setPreSharedKey(PeerProof::key(m_secret, dialler, m_localId));
                socket->setProperty("kxpeer-dialler", dialler);
            });
    connect(socket, &QSslSocket::encrypted, this, [this, socket] {
        socket->disconnect(this);
        Q_EMIT proven(socket, socket->property("kxpeer-dialler").toString());
    });
    connect(socket, &QSslSocket::errorOccurred, this, [this, socket, drop](QAbstractSocket::SocketError error) {
        // A connection that only opened and closed again proved nothing, nor tried to.
        if (error != QAbstractSocket::RemoteHostClosedError)
            Q_EMIT refused(socket->peerAddress().toString());
        drop();
    });
    QTimer::singleShot(m_handshakeTimeoutMs, socket, [socket, drop] {
        if (!socket->isEncrypted())
            drop();
    });
    socket->startServerEncryption();
}
