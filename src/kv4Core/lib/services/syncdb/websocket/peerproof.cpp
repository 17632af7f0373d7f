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

QString PeerProof::answer(const QByteArray &secret, const QString &challenge, const QString &proverId)
{
    const QByteArray message = "kxpeer-proof|" + challenge.toUtf8() + '|' + proverId.toUtf8();
    return QString::fromLatin1(QMessageAuthenticationCode::hash(message, secret, QCryptographicHash::Sha256).toHex());
}

bool PeerProof::verify(const QByteArray &secret, const QString &challenge, const QString &proverId,
                       const QString &proof)
{
    if (challenge.isEmpty())
        return false;
    const QByteArray expected = answer(secret, challenge, proverId).toLatin1();
    const QByteArray given = proof.toLatin1();
    if (given.size() != expected.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected.at(i) ^ given.at(i));
    return difference == 0;
}
