#include "peerproof.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

QString PeerProof::newChallenge()
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toHex());
}

QString PeerProof::answer(const QByteArray &secret, Role role, const QString &initiatorChallenge,
                          const QString &responderChallenge, const QString &proverId)
{
    const QByteArray message = QByteArrayLiteral("kxpeer-proof|") +
                               (role == Role::Initiator ? "initiator|" : "responder|") +
                               initiatorChallenge.toUtf8() + '|' + responderChallenge.toUtf8() + '|' +
                               proverId.toUtf8();
    return QString::fromLatin1(QMessageAuthenticationCode::hash(message, secret, QCryptographicHash::Sha256).toHex());
}

bool PeerProof::verify(const QByteArray &secret, Role role, const QString &initiatorChallenge,
                       const QString &responderChallenge, const QString &proverId, const QString &proof)
{
    if (initiatorChallenge.isEmpty() || responderChallenge.isEmpty())
        return false;
    const QByteArray expected = answer(secret, role, initiatorChallenge, responderChallenge, proverId).toLatin1();
    const QByteArray given = proof.toLatin1();
    if (given.size() != expected.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected.at(i) ^ given.at(i));
    return difference == 0;
}
