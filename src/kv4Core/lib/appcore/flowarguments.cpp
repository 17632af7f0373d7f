#include "flowarguments.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QString Mask = QStringLiteral("***");

bool isSecretKey(const QString &key)
{
    static const QStringList exact{
        QStringLiteral("pin"),      QStringLiteral("pin_code"),  QStringLiteral("pincode"),
        QStringLiteral("code"),     QStringLiteral("login"),     QStringLiteral("passwd"),
        QStringLiteral("qr"),       QStringLiteral("qr_code"),   QStringLiteral("authorization"),
        QStringLiteral("api_key"),  QStringLiteral("apikey"),
    };
    static const QStringList parts{QStringLiteral("password"), QStringLiteral("token"), QStringLiteral("secret")};
    const QString lower = key.toLower();
    if (exact.contains(lower))
        return true;
    for (const QString &part : parts) {
        if (lower.contains(part))
            return true;
    }
    return false;
}

QJsonValue masked(const QJsonValue &value);

// A support login's domain text carries the support secret after its second "/".
QJsonValue maskedDomain(const QJsonValue &value)
{
    const QString text = value.toString();
    if (text.count(QLatin1Char('/')) < 2)
        return value;
    return text.section(QLatin1Char('/'), 0, 1) + QLatin1Char('/') + Mask;
}

QJsonObject maskedObject(const QJsonObject &object)
{
    QJsonObject result;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (isSecretKey(it.key()))
            result.insert(it.key(), Mask);
        else if (it.key() == QLatin1String("domain"))
            result.insert(it.key(), maskedDomain(it.value()));
        else
            result.insert(it.key(), masked(it.value()));
    }
    return result;
}

QJsonValue masked(const QJsonValue &value)
{
    if (value.isObject())
        return maskedObject(value.toObject());
    if (value.isArray()) {
        QJsonArray result;
        for (const QJsonValue &element : value.toArray())
            result.append(masked(element));
        return result;
    }
    return value;
}

} // namespace

QJsonObject maskedFlowArguments(const QJsonObject &args)
{
    return maskedObject(args);
}

QString loggedFlowArguments(const QJsonObject &args, int maxBytes)
{
    const QByteArray json = QJsonDocument(maskedFlowArguments(args)).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.left(maxBytes));
}
