#include "supportsecret.h"

#include "services/env/envrepo.h"
#include "shared/appexception.h"
#include "shared/samesecret.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>

namespace {

constexpr int Iterations = 20000;
constexpr int KeyBytes = 32;

} // namespace

QString SupportSecret::digest(const QString &secret, const QByteArray &salt)
{
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, secret.toLower().toUtf8(),
                                                              salt, Iterations, KeyBytes);
    return QString::fromLatin1(salt.toHex() + ':' + key.toHex());
}

bool SupportSecret::matches(const QString &secret)
{
    if (secret.isEmpty())
        return false;
    QString stored;
    try {
        stored = ENVRepo::selectENV(configKey());
    } catch (const AppException &) {
        return false;
    }
    const qsizetype colon = stored.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    const QByteArray salt = QByteArray::fromHex(stored.left(colon).toLatin1());
    return sameSecret(digest(secret, salt).toLatin1(), stored.toLatin1());
}
