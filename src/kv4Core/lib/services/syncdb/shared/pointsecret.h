#pragma once

#include <QByteArray>
#include <QString>

// The point secret of the peer synchronisation, "[local_sync] secret" of the
// settings file: one text for every terminal of the point, over both
// transports. Empty switches the proofs off (the point's network is trusted);
// a secret shorter than MinLength characters is refused: no transport starts
// with it, since a short secret could be guessed from one recorded proof.
namespace PointSecret {

constexpr qsizetype MinLength = 32;

// The setting as it is stored.
QByteArray read();
// Whether a transport may run with `secret`: none, or one of at least MinLength
// characters. A refusal is logged (never the secret) for `where`.
bool usable(const QByteArray &secret, const char *where);
// HMAC-SHA256 of `message` with `secret`, as hexadecimal text.
QString proof(const QByteArray &secret, const QByteArray &message);
// Whether `given` is that proof; compared in constant time.
bool proves(const QByteArray &secret, const QByteArray &message, const QString &given);
// What staff are shown of a refusal: a title and a message.
QString refusalTitle();
QString refusalText();

} // namespace PointSecret
