/*
 * Reads the service address and entities from JSON and writes them back; legal_entities stays an
 * unparsed object, so its nested keys survive.
 */
#include "maxconfig.h"

MaxConfig::MaxConfig(const QJsonObject &json)
    : url(json.value(QLatin1String("url")).toString()),
      legal_entities(json.value(QLatin1String("legal_entities")).toObject())
{
}

QJsonObject MaxConfig::toJson() const
{
    return {{QStringLiteral("url"), url}, {QStringLiteral("legal_entities"), legal_entities}};
}
