#pragma once

#include <QByteArray>
#include <QString>

class QSslConfiguration;

// The proof of the point secret between two peer terminals: every peer link
// runs over TLS 1.2 with a pre-shared key (ECDHE-PSK with ChaCha20-Poly1305)
// when the point secret is set. The listener names itself in the identity
// hint, the dialler in its identity, and the key of the link is HMAC-SHA256
// of the secret over both names in the order dialler, listener: only a holder
// of the secret completes the TLS handshake, and it completes it for those two
// ends in that direction. TLS binds both ends' random values and the key
// exchange into the session, so a handshake relayed, reflected or replayed
// proves nothing, and every later frame travels authenticated with its own
// sequence number: none can be added, changed, dropped or played back. No
// certificate is used; the secret never travels.
namespace PeerProof {

// The TLS configuration of a peer link, naming `localId` as the listener.
QSslConfiguration configuration(const QString &localId);
// The pre-shared key of the link dialled by `diallerId` to `listenerId`.
QByteArray key(const QByteArray &secret, const QString &diallerId, const QString &listenerId);

} // namespace PeerProof
