#pragma once

#include "iconfig.h"

// "remote-control-config": the remote-support server. Its JSON form carries the
// access token: never log it.
class RemoteControlConfig : public IConfig
{
public:
    RemoteControlConfig();
    explicit RemoteControlConfig(const QJsonObject &json);

    static QString configKey() { return QStringLiteral("remote-control-config"); }
    QString key() const override { return configKey(); }
    QJsonObject toJson() const override;

    bool enabled = true;
    QString host;
    QString token;
    int udp_port = 5000;
    // "udp" or "websocket".
    QString type_connection = QStringLiteral("udp");
};
