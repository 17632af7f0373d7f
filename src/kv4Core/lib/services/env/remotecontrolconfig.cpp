#include "remotecontrolconfig.h"

#include "buildsettings.h"

RemoteControlConfig::RemoteControlConfig()
    : host(QStringLiteral(KV_DEFAULT_REMOTE_CONTROL_HOST)), token(QStringLiteral(KV_DEFAULT_REMOTE_CONTROL_TOKEN))
{
}

RemoteControlConfig::RemoteControlConfig(const QJsonObject &json)
    : enabled(json.value(QLatin1String("enabled")).toBool(true)),
      host(json.value(QLatin1String("host")).toString(QStringLiteral(KV_DEFAULT_REMOTE_CONTROL_HOST))),
      token(json.value(QLatin1String("token")).toString(QStringLiteral(KV_DEFAULT_REMOTE_CONTROL_TOKEN))),
      udp_port(json.value(QLatin1String("udp_port")).toInt(5000)),
      type_connection(json.value(QLatin1String("type_connection")).toString(QStringLiteral("udp")))
{
}

QJsonObject RemoteControlConfig::toJson() const
{
    return {
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("host"), host},
        {QStringLiteral("token"), token},
        {QStringLiteral("udp_port"), udp_port},
        {QStringLiteral("type_connection"), type_connection},
    };
}
