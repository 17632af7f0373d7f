#pragma once

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMessageAuthenticationCode>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QString>

// Messages of the peer protocol as another terminal writes them.
namespace PeerMessages {

// A "response" of `from` to request `requestId` of `to`, with the payload when it has members.
inline QJsonObject response(const QString &cmd, const QString &requestId, const QString &status, const QString &to,
                            const QString &from, const QJsonObject &payload = {})
{
    QJsonObject message{{"type", "response"}, {"cmd", cmd}, {"request_id", requestId},
                        {"status", status},   {"to", to},   {"from", from}};
    if (!payload.isEmpty())
        message.insert("payload", payload);
    return message;
}

// One row of "hall" as the point database stores it and an initDB answer carries it.
inline QJsonObject hallRow()
{
    return {{"id", 5},          {"uuid", QJsonValue::Null}, {"name", "Веранда"},
            {"created_at", 100}, {"updated_at", 200},        {"deleted_at", QJsonValue::Null}};
}

// The compact JSON text that travels.
inline QString text(const QJsonObject &message)
{
    return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

// With a point secret: the TLS of a peer link as a terminal sets it up (TLS
// 1.2, ECDHE-PSK with ChaCha20-Poly1305, no certificate), naming itself `hint`
// when it listens.
inline QSslConfiguration linkTls(const QString &hint = {})
{
    QSslConfiguration tls;
    tls.setProtocol(QSsl::TlsV1_2);
    tls.setCiphers({QSslCipher(QStringLiteral("ECDHE-PSK-CHACHA20-POLY1305"))});
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    tls.setPreSharedKeyIdentityHint(hint.toUtf8());
    return tls;
}

// The key of the link `dialler` dials to `listener`: HMAC-SHA256 of the secret
// over "kxpeer-link|<bytes of the dialler's name>|<dialler>|<listener>".
inline QByteArray linkKey(const QByteArray &secret, const QString &dialler, const QString &listener)
{
    const QByteArray message = "kxpeer-link|" + QByteArray::number(dialler.toUtf8().size()) + '|' +
                               dialler.toUtf8() + '|' + listener.toUtf8();
    return QMessageAuthenticationCode::hash(message, secret, QCryptographicHash::Sha256);
}

// A signed discovery datagram: `kind` "A" an announcement, "K" an answer.
inline QByteArray signedDatagram(const QByteArray &secret, const char *kind, int port, qint64 counter,
                                 const QByteArray &id)
{
    const QByteArray body = QByteArray("KXPEER2:") + kind + ':' + QByteArray::number(port) + ':' +
                            QByteArray::number(counter) + ':' + id;
    return body + ':' + QMessageAuthenticationCode::hash(body, secret, QCryptographicHash::Sha256).toHex();
}

} // namespace PeerMessages
