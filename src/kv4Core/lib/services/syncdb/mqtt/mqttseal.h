#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The cryptography of the MQTT messages of a point with a secret: keys derived
// from the point secret with HKDF-SHA256, and every payload sealed with
// AES-256-GCM under the message key, so that a broker login without the
// secret reads nothing of it and cannot change a byte unseen.
//
// A sealed payload is Header, a random 96-bit nonce, the ciphertext and the
// 128-bit tag; the header and the topic are authenticated with it, so a
// payload opens only on the topic it was sealed for.
namespace MqttSeal {

// The format's name and version, the first bytes of every sealed payload.
inline constexpr char Header[] = "KVMQ\x01";
inline constexpr qsizetype HeaderBytes = sizeof(Header) - 1;
inline constexpr qsizetype NonceBytes = 12;
inline constexpr qsizetype TagBytes = 16;
inline constexpr qsizetype Overhead = HeaderBytes + NonceBytes + TagBytes;

// The 256-bit key messages are sealed with; empty when it cannot be derived.
QByteArray messageKey(const QByteArray &secret);
// The client id this terminal uses at the broker: 128 bits derived from the
// secret and `senderId`, in hexadecimal, so that nobody without the secret
// can take the terminal's session; empty when it cannot be derived.
QString clientId(const QByteArray &secret, const QString &senderId);

// Whether `payload` is in the sealed format (not whether it opens).
bool isSealed(const QByteArray &payload);
// `plain` sealed with `key` for `topic`; empty when the cipher failed.
QByteArray seal(const QByteArray &key, const QString &topic, const QByteArray &plain);
// What `payload` holds, when it is sealed with `key` for `topic`.
std::optional<QByteArray> open(const QByteArray &key, const QString &topic, const QByteArray &payload);

} // namespace MqttSeal
