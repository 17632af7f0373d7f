#include "peerproof.h"

#include <QMessageAuthenticationCode>
#include <QSslCipher>
#include <QSslConfiguration>

namespace PeerProof {

QSslConfiguration configuration(const QString &localId)
{
    QSslConfiguration configuration;
    // Both ends are terminals of this system: one protocol and one suite, with
    // forward secrecy and an authenticated cipher.
    configuration.setProtocol(QSsl::TlsV1_2);
    configuration.setCiphers({QSslCipher(QStringLiteral("ECDHE-PSK-CHACHA20-POLY1305"))});
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    configuration.setPreSharedKeyIdentityHint(localId.toUtf8());
    return configuration;
}

QByteArray key(const QByteArray &secret, const QString &diallerId, const QString &listenerId)
{
    // The dialler's name goes with its length, so no two pairs of names read alike.
    const QByteArray dialler = diallerId.toUtf8();
    const QByteArray message = QByteArrayLiteral("kxpeer-link|") + QByteArray::number(dialler.size()) + '|' +
                               dialler + '|' + listenerId.toUtf8();
    return QMessageAuthenticationCode::hash(message, secret, QCryptographicHash::Sha256);
}

} // namespace PeerProof
