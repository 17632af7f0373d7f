#include "supportsecret.h"

#include "services/env/envrepo.h"
#include "shared/appexception.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>

namespace {

constexpr int Iterations = 20000;
constexpr int KeyBytes = 32;

// Compares in time that does not depend on where the texts first differ.
bool sameText(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}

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
    return sameText(digest(secret, salt).toLatin1(), stored.toLatin1());
}
