#pragma once

#include <QByteArray>
#include <QString>

// The proof of the point secret that two peer terminals exchange in their
// handshake when the secret is set: each side sends a fresh random challenge
// and answers the other's with HMAC-SHA256 over the challenge and its own
// sender identity, so an answer is bound to one connection and one side and
// cannot be played back or reflected. The secret itself never travels.
class PeerProof
{
public:
    // 32 random bytes as hexadecimal text.
    static QString newChallenge();
    // The answer of `proverId` to `challenge`, as hexadecimal text.
    static QString answer(const QByteArray &secret, const QString &challenge, const QString &proverId);
    // Whether `proof` is that answer; compared in constant time.
    static bool verify(const QByteArray &secret, const QString &challenge, const QString &proverId,
                       const QString &proof);
};
