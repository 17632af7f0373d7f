#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpServer>

class QSslSocket;

// The listening side of the peer links when the point secret is set: takes
// each TCP connection through the TLS handshake of PeerProof, in which the
// dialler names itself and proves the secret for its name and this
// terminal's, and passes on only the connections that did, with that name. A
// connection that fails its handshake or does not finish it within the
// handshake time is closed; nothing it sent is read by anyone else.
class PeerTlsServer : public QTcpServer
{
    Q_OBJECT
public:
    PeerTlsServer(const QString &localId, const QByteArray &secret, int handshakeTimeoutMs, QObject *parent = nullptr);

Q_SIGNALS:
    // `socket` (a child of this server until the receiver takes it) proved the
    // secret in the name `dialler`.
    void proven(QSslSocket *socket, QString dialler);
    // A connection from `host` that sent something other than a valid proof.
    void refused(QString host);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QString m_localId;
    QByteArray m_secret;
    int m_handshakeTimeoutMs;
};
