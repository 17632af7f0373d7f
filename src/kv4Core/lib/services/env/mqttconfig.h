#pragma once

#include "iconfig.h"

// "mqtt-config": the broker of the MQTT transport. Its JSON form carries the
// broker password: never log it.
class MqttConfig : public IConfig
{
public:
    MqttConfig() = default;
    explicit MqttConfig(const QJsonObject &json);

    static QString configKey() { return QStringLiteral("mqtt-config"); }
    QString key() const override { return configKey(); }
    QJsonObject toJson() const override;

    bool enabled = false;
    QString host;
    int port = 1883;
    QString login;
    QString password;
    int offline_check_timeout = 30000;
    // TLS to the broker, verified against `ca_file` (a PEM file of trusted
    // certificates) or the system's certificates when it is empty.
    bool tls = false;
    QString ca_file;
};
