#include "peerproof.h"

#include "services/syncdb/shared/pointsecret.h"

#include <QRandomGenerator>

namespace {

QByteArray proven(PeerProof::Role role, const QString &initiatorChallenge, const QString &responderChallenge,
                  const QString &proverId)
{
    return QByteArrayLiteral("kxpeer-proof|") +
           (role == PeerProof::Role::Initiator ? "initiator|" : "responder|") + initiatorChallenge.toUtf8() + '|' +
           responderChallenge.toUtf8() + '|' + proverId.toUtf8();
}

} // namespace

QString PeerProof::newChallenge()
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toHex());
}

QString PeerProof::answer(const QByteArray &secret, Role role, const QString &initiatorChallenge,
                          const QString &responderChallenge, const QString &proverId)
{
    return PointSecret::proof(secret, proven(role, initiatorChallenge, responderChallenge, proverId));
}

bool PeerProof::verify(const QByteArray &secret, Role role, const QString &initiatorChallenge,
                       const QString &responderChallenge, const QString &proverId, const QString &proof)
{
    if (initiatorChallenge.isEmpty() || responderChallenge.isEmpty())
        return false;
    return PointSecret::proves(secret, proven(role, initiatorChallenge, responderChallenge, proverId), proof);
}
