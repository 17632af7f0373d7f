/*
 * Reads the point secret from the settings, checks its length, and makes and checks message proofs
 * with it. A proof is the HMAC-SHA-256 of the message as lowercase hex, and checking one means
 * computing it again and comparing. The texts for staff name the same minimum length that the
 * check uses.
 */
#include "pointsecret.h"

#include "shared/logmessage.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QSettings>

namespace PointSecret {

QByteArray read()
{
    QSettings settings;
    return settings.value(QStringLiteral("local_sync/secret")).toString().toUtf8();
}

bool usable(const QByteArray &secret, const char *where)
{
    // An empty secret passes: it counts as none set, not as too short. Length is taken from the
    // decoded text, so a Cyrillic letter counts once, not as its two UTF-8 bytes.
    if (secret.isEmpty() || QString::fromUtf8(secret).size() >= MinLength)
        return true;
    KV_LOG(LogCritical, where,
           "[SYNC][LOCAL] op=run status=refused reason=short-secret min=" << MinLength
               << " msg=\"[local_sync] secret is shorter than the minimum: peer synchronisation stays off\"");
    return false;
}

QString proof(const QByteArray &secret, const QByteArray &message)
{
    return QString::fromLatin1(QMessageAuthenticationCode::hash(message, secret, QCryptographicHash::Sha256).toHex());
}

bool proves(const QByteArray &secret, const QByteArray &message, const QString &given)
{
    const QByteArray expected = proof(secret, message).toLatin1();
    const QByteArray text = given.toLatin1();
    if (text.size() != expected.size())
        return false;
    // Differences are gathered over the whole length with no early exit, so the time taken does
    // not tell where the first mismatch lies.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected.at(i) ^ text.at(i));
    return difference == 0;
}

QString refusalTitle()
{
    return QCoreApplication::translate("PointSecret", "Синхронизация терминалов отключена");
}

QString refusalText()
{
    return QCoreApplication::translate("PointSecret",
                                       "Секрет точки ([local_sync] secret в файле настроек) короче %1 символов. "
                                       "Задайте на всех терминалах точки один секрет не короче %1 символов "
                                       "(например, openssl rand -hex 32) и перезапустите их.")
        .arg(MinLength);
}

} // namespace PointSecret
