/*
 * Builds the broker settings from a JSON document and writes them back, with build-time defaults
 * for the host, login and password.
 */
#include "mqttconfig.h"

#include "buildsettings.h"

// The defaults replace a missing key or a value of another type, but an empty string in the
// document is kept. A port given as the text "1884" therefore becomes 1883.
MqttConfig::MqttConfig(const QJsonObject &json)
    : enabled(json.value(QLatin1String("enabled")).toBool(false)),
      host(json.value(QLatin1String("host")).toString(QStringLiteral(KV_DEFAULT_MQTT_HOST))),
      port(json.value(QLatin1String("port")).toInt(1883)),
      login(json.value(QLatin1String("login")).toString(QStringLiteral(KV_DEFAULT_MQTT_LOGIN))),
      password(json.value(QLatin1String("password")).toString(QStringLiteral(KV_DEFAULT_MQTT_PASSWORD))),
      offline_check_timeout(json.value(QLatin1String("offline_check_timeout")).toInt(30000)),
      tls(json.value(QLatin1String("tls")).toBool(false)),
      ca_file(json.value(QLatin1String("ca_file")).toString())
{
}

QJsonObject MqttConfig::toJson() const
{
    return {
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("host"), host},
        {QStringLiteral("port"), port},
        {QStringLiteral("login"), login},
        {QStringLiteral("password"), password},
        {QStringLiteral("offline_check_timeout"), offline_check_timeout},
        {QStringLiteral("tls"), tls},
        {QStringLiteral("ca_file"), ca_file},
    };
}
