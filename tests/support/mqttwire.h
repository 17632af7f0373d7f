#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The MQTT messages of a point with a secret, made and read here from the
// wire's own terms, apart from the code under test: keys by HKDF-SHA256
// (salt "kv-mqtt-keys-v1"; info "message key", or "client id|" and the
// sender), payload "KVMQ" 0x01, a 12-byte nonce, the AES-256-GCM ciphertext
// and its 16-byte tag, with the header and the topic authenticated.
namespace MqttWire {

// `message` with "auth": {"counter", "time"}, sealed with `secret` for `topic`.
QByteArray sealed(const QByteArray &secret, const QString &topic, QJsonObject message, qint64 counter, qint64 timeMs);
// The message `payload` holds when it opens with `secret` on `topic`.
std::optional<QJsonObject> opened(const QByteArray &secret, const QString &topic, const QByteArray &payload);
// The client id a terminal named `senderId` uses at the broker with `secret` (after its prefix).
QString clientId(const QByteArray &secret, const QString &senderId);

} // namespace MqttWire
