/*
 * Seals and opens a point's MQTT messages with OpenSSL. `sealed` puts the counter and time into
 * the JSON, derives the key from the secret, encrypts under a random nonce and puts header and
 * nonce in front; `opened` cuts the payload at the same offsets and goes the other way. The topic
 * is authenticated but not sent inside the payload, so a message opens only on the topic it was
 * sealed for. Failure is an empty array from `sealed` and no value from `opened`.
 */
#include "mqttwire.h"

#include <QJsonDocument>

#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

namespace {

// Five bytes long; the offsets 5, 17 and 33 in `opened` build on that.
const QByteArray Header("KVMQ\x01", 5);

QByteArray derive(const QByteArray &secret, const QByteArray &info, int length)
{
    // `info` separates the uses of one secret: another `info` gives an unrelated result.
    EVP_PKEY_CTX *context = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
    QByteArray out(length, '\0');
    size_t size = size_t(length);
    const QByteArray salt("kv-mqtt-keys-v1");
    const bool ok = EVP_PKEY_derive_init(context) > 0 && EVP_PKEY_CTX_set_hkdf_md(context, EVP_sha256()) > 0 &&
                    EVP_PKEY_CTX_set1_hkdf_salt(context, reinterpret_cast<const unsigned char *>(salt.constData()),
                                                int(salt.size())) > 0 &&
                    EVP_PKEY_CTX_set1_hkdf_key(context, reinterpret_cast<const unsigned char *>(secret.constData()),
                                               int(secret.size())) > 0 &&
                    EVP_PKEY_CTX_add1_hkdf_info(context, reinterpret_cast<const unsigned char *>(info.constData()),
                                                int(info.size())) > 0 &&
                    EVP_PKEY_derive(context, reinterpret_cast<unsigned char *>(out.data()), &size) > 0;
    EVP_PKEY_CTX_free(context);
    return ok ? out : QByteArray();
}

// AES-256-GCM one way or the other; the tag is appended (sealing) or checked (opening).
std::optional<QByteArray> gcm(bool sealing, const QByteArray &key, const QByteArray &nonce, const QByteArray &aad,
                              const QByteArray &input, QByteArray tag)
{
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    // Leaves 16 bytes of room for the tag that sealing appends.
    QByteArray out(input.size() + 16, '\0');
    int length = 0;
    int tail = 0;
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *n = reinterpret_cast<const unsigned char *>(nonce.constData());
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    // The update with a null output feeds the authenticated data and has to precede the input. The
    // second update overwrites `length`, which then counts output bytes.
    bool ok = EVP_CipherInit_ex(context, EVP_aes_256_gcm(), nullptr, k, n, sealing ? 1 : 0) == 1 &&
              EVP_CipherUpdate(context, nullptr, &length, reinterpret_cast<const unsigned char *>(aad.constData()),
                               int(aad.size())) == 1 &&
              EVP_CipherUpdate(context, o, &length, reinterpret_cast<const unsigned char *>(input.constData()),
                               int(input.size())) == 1;
    // Opening needs the tag before the final call, which checks it; sealing can fetch the tag only
    // after that call.
    if (ok && !sealing)
        ok = EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, 16, tag.data()) == 1;
    ok = ok && EVP_CipherFinal_ex(context, o + length, &tail) == 1;
    if (ok && sealing)
        ok = EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, o + length + tail) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!ok)
        return std::nullopt;
    // Sealing 100 bytes leaves 116, opening those 100 bytes of ciphertext leaves 100.
    out.truncate(length + tail + (sealing ? 16 : 0));
    return out;
}

} // namespace

namespace MqttWire {

QByteArray sealed(const QByteArray &secret, const QString &topic, QJsonObject message, qint64 counter, qint64 timeMs)
{
    // Replaces any "auth" already in the message. As strings the numbers keep all 64 bits, where a
    // JSON double is exact only up to 2^53.
    message.insert(QStringLiteral("auth"), QJsonObject{{QStringLiteral("counter"), QString::number(counter)},
                                                       {QStringLiteral("time"), QString::number(timeMs)}});
    // The key is the same for all messages of a secret, and GCM must not meet a nonce twice under
    // one key.
    QByteArray nonce(12, '\0');
    RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), 12);
    const std::optional<QByteArray> cipher =
        gcm(true, derive(secret, "message key", 32), nonce, Header + topic.toUtf8(),
            QJsonDocument(message).toJson(QJsonDocument::Compact), {});
    return cipher ? Header + nonce + *cipher : QByteArray();
}

std::optional<QJsonObject> opened(const QByteArray &secret, const QString &topic, const QByteArray &payload)
{
    // 33 is 5 of header, 12 of nonce and 16 of tag, the size of an empty message. Of 133 bytes, 5
    // to 16 are the nonce, the next 100 the ciphertext and the last 16 the tag.
    if (payload.size() < 33 || !payload.startsWith(Header))
        return std::nullopt;
    const std::optional<QByteArray> plain =
        gcm(false, derive(secret, "message key", 32), payload.mid(5, 12), Header + topic.toUtf8(),
            payload.mid(17, payload.size() - 33), payload.right(16));
    if (!plain)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*plain);
    return document.isObject() ? std::optional<QJsonObject>(document.object()) : std::nullopt;
}

QString clientId(const QByteArray &secret, const QString &senderId)
{
    // 16 derived bytes become 32 hex characters.
    return QString::fromLatin1(derive(secret, "client id|" + senderId.toUtf8(), 16).toHex());
}

} // namespace MqttWire
