/*
 * Derives keys from the secret and seals or opens single payloads with OpenSSL, keeping no state
 * between calls. The caller derives the message key once and passes it to seal and open, which
 * both rebuild the authenticated header and topic through the same helper, so the two sides agree
 * byte for byte. Failures come back as an empty value or nullopt, without the OpenSSL error.
 */
#include "mqttseal.h"

#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace {

// The salt of every key of the MQTT transport: keys of other uses of the secret differ.
const QByteArray Salt("kv-mqtt-keys-v1");
// The info text separates outputs of one secret: as the two prefixes differ, no sender id can make
// a client id derivation repeat the message key's.
const QByteArray MessageKeyInfo("message key");
const QByteArray ClientIdInfo("client id|");
constexpr int KeyBytes = 32;
constexpr int ClientIdBytes = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

// data() detaches a shared array first, so OpenSSL writes into this copy alone.
unsigned char *bytes(QByteArray &data)
{
    return reinterpret_cast<unsigned char *>(data.data());
}

// Any failed step, an empty secret included, gives an empty array, which seal and open then refuse
// by its size.
QByteArray hkdf(const QByteArray &secret, const QByteArray &info, int length)
{
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr),
                                                                        EVP_PKEY_CTX_free);
    QByteArray out(length, '\0');
    size_t size = size_t(length);
    if (secret.isEmpty() || !context || EVP_PKEY_derive_init(context.get()) <= 0 ||
        EVP_PKEY_CTX_set_hkdf_md(context.get(), EVP_sha256()) <= 0 ||
        EVP_PKEY_CTX_set1_hkdf_salt(context.get(), bytes(Salt), int(Salt.size())) <= 0 ||
        EVP_PKEY_CTX_set1_hkdf_key(context.get(), bytes(secret), int(secret.size())) <= 0 ||
        EVP_PKEY_CTX_add1_hkdf_info(context.get(), bytes(info), int(info.size())) <= 0 ||
        EVP_PKEY_derive(context.get(), bytes(out), &size) <= 0 || size != size_t(length))
        return {};
    return out;
}

// The bytes authenticated beside the ciphertext: the header and the topic.
QByteArray associated(const QString &topic)
{
    return QByteArray(MqttSeal::Header, MqttSeal::HeaderBytes) + topic.toUtf8();
}

// OpenSSL takes lengths as int; the bound keeps the casts below, and the size with Overhead added,
// within its range.
bool fits(qsizetype size)
{
    return size >= 0 && size < INT_MAX - MqttSeal::Overhead;
}

} // namespace

namespace MqttSeal {

QByteArray messageKey(const QByteArray &secret)
{
    return hkdf(secret, MessageKeyInfo, KeyBytes);
}

QString clientId(const QByteArray &secret, const QString &senderId)
{
    const QByteArray id = hkdf(secret, ClientIdInfo + senderId.toUtf8(), ClientIdBytes);
    return id.isEmpty() ? QString() : QString::fromLatin1(id.toHex());
}

bool isSealed(const QByteArray &payload)
{
    return payload.size() >= Overhead && payload.startsWith(QByteArrayView(Header, HeaderBytes));
}

QByteArray seal(const QByteArray &key, const QString &topic, const QByteArray &plain)
{
    if (key.size() != KeyBytes || !fits(plain.size()))
        return {};
    // For 100 plain bytes this is 133: header at 0, nonce at 5, ciphertext at 17, tag at 117.
    QByteArray sealed(Overhead + plain.size(), '\0');
    std::copy_n(Header, HeaderBytes, sealed.data());
    unsigned char *nonce = bytes(sealed) + HeaderBytes;
    unsigned char *cipher = nonce + NonceBytes;
    const QByteArray aad = associated(topic);
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0;
    int tail = 0;
    // The order matters: the nonce is drawn before the init that reads it, the topic goes in (null
    // output) before the plaintext, and the tag exists only after the final call. A nonce used
    // twice under one key would break GCM, hence a new one for each message.
    if (!context || RAND_bytes(nonce, int(NonceBytes)) != 1 ||
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes(key), nonce) != 1 ||
        EVP_EncryptUpdate(context.get(), nullptr, &length, bytes(aad), int(aad.size())) != 1 ||
        EVP_EncryptUpdate(context.get(), cipher, &length, bytes(plain), int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), cipher + length, &tail) != 1 || length + tail != plain.size() ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, int(TagBytes), cipher + plain.size()) != 1)
        return {};
    return sealed;
}

std::optional<QByteArray> open(const QByteArray &key, const QString &topic, const QByteArray &payload)
{
    if (key.size() != KeyBytes || !isSealed(payload) || !fits(payload.size()))
        return std::nullopt;
    // Not negative, as isSealed demands at least Overhead bytes; a payload of exactly 33 opens to
    // an empty array, which differs from nullopt.
    const qsizetype cipherBytes = payload.size() - Overhead;
    const unsigned char *nonce = bytes(payload) + HeaderBytes;
    const unsigned char *cipher = nonce + NonceBytes;
    QByteArray tag = payload.right(TagBytes);
    QByteArray plain(cipherBytes, '\0');
    const QByteArray aad = associated(topic);
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0;
    int tail = 0;
    // The final call compares the tag, so it must be set before. Until then plain holds unverified
    // bytes, and a wrong key, another topic or a changed byte returns none of them.
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes(key), nonce) != 1 ||
        EVP_DecryptUpdate(context.get(), nullptr, &length, bytes(aad), int(aad.size())) != 1 ||
        EVP_DecryptUpdate(context.get(), bytes(plain), &length, cipher, int(cipherBytes)) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, int(TagBytes), bytes(tag)) != 1 ||
        EVP_DecryptFinal_ex(context.get(), bytes(plain) + length, &tail) != 1)
        return std::nullopt;
    return plain;
}

} // namespace MqttSeal
