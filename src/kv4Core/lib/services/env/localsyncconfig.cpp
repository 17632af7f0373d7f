/*
 * Maps the transport to JSON and back; a missing or non-text type becomes websocket.
 */
#include "localsyncconfig.h"

LocalSyncConfig::LocalSyncConfig(const QJsonObject &json)
    : type(json.value(QLatin1String("type")).toString(QStringLiteral("websocket")))
{
}

QJsonObject LocalSyncConfig::toJson() const
{
    return {{QStringLiteral("type"), type}};
}
