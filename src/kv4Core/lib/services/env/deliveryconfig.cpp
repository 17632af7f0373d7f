#include "deliveryconfig.h"

DeliveryConfig::DeliveryConfig(const QJsonArray &json)
{
    for (const QJsonValue &element : json) {
        const QJsonObject object = element.toObject();
        DeliverySource entry{object.value(QLatin1String("title")).toString(),
                             object.value(QLatin1String("image")).toString(),
                             object.value(QLatin1String("source")).toString(),
                             object.value(QLatin1String("is_active")).toBool(false)};
        sources.insert(entry.source, entry);
    }
}

QJsonObject DeliveryConfig::toJson() const
{
    QJsonObject json;
    for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
        json.insert(it.key(), QJsonObject{{QStringLiteral("title"), it->title},
                                          {QStringLiteral("source"), it->source},
                                          {QStringLiteral("image"), it->image},
                                          {QStringLiteral("is_active"), it->is_active}});
    }
    return json;
}
