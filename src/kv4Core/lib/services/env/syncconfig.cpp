#include "syncconfig.h"

SyncConfig::SyncConfig(const QJsonObject &json)
    : enabled(json.value(QLatin1String("enabled")).toBool(true)),
      http_sync_ms(json.value(QLatin1String("http_sync_ms")).toInt(30000)),
      http_sync_timeout_ms(json.value(QLatin1String("http_sync_timeout_ms")).toInt(30000)),
      rows_to_sent(json.value(QLatin1String("rows_to_sent")).toInt(100))
{
}

QJsonObject SyncConfig::toJson() const
{
    return {
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("http_sync_ms"), http_sync_ms},
        {QStringLiteral("http_sync_timeout_ms"), http_sync_timeout_ms},
        {QStringLiteral("rows_to_sent"), rows_to_sent},
    };
}
