#pragma once

#include <QByteArray>
#include <QString>

// The proof of the point secret that two peer terminals exchange in their
// handshake when the secret is set. The side that opened the connection (the
// initiator) sends its handshake with a fresh random challenge; the side that
// accepted it (the responder) answers with a challenge of its own and nothing
// more; the initiator proves the secret over both, and only once that proof is
// checked does the responder send its handshake with its own proof, which the
// initiator checks. A stranger that dials a terminal never gets a proof. Each
// proof is HMAC-SHA256 over the prover's role, both challenges and the
// prover's sender identity, so it holds for one connection, one side and one
// identity, and a proof obtained from one terminal cannot be passed to
// another. The secret never travels.
class PeerProof
{
public:
    enum class Role { Initiator, Responder };

    // 32 random bytes as hexadecimal text.
    static QString newChallenge();
    // The proof of `proverId` in `role` on the two challenges, as hexadecimal text.
    static QString answer(const QByteArray &secret, Role role, const QString &initiatorChallenge,
                          const QString &responderChallenge, const QString &proverId);
    // Whether `proof` is that proof; compared in constant time. False when a challenge is empty.
    static bool verify(const QByteArray &secret, Role role, const QString &initiatorChallenge,
                       const QString &responderChallenge, const QString &proverId, const QString &proof);
};
