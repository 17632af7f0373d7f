/*
 * Turns a JSON object of named tokens into a hash and back into the same shape.
 */
#include "lmchztokenconfig.h"

LmChzTokenConfig::LmChzTokenConfig(const QJsonObject &json)
{
    // An entry that is not an object still keeps its name, with an empty token and expiry text.
    for (auto it = json.constBegin(); it != json.constEnd(); ++it) {
        const QJsonObject entry = it.value().toObject();
        tokens.insert(it.key(), {entry.value(QLatin1String("token")).toString(),
                                 entry.value(QLatin1String("expDate")).toString()});
    }
}

QJsonObject LmChzTokenConfig::toJson() const
{
    QJsonObject json;
    for (auto it = tokens.cbegin(); it != tokens.cend(); ++it) {
        json.insert(it.key(), QJsonObject{{QStringLiteral("token"), it->token},
                                          {QStringLiteral("expDate"), it->expDate}});
    }
    return json;
}
