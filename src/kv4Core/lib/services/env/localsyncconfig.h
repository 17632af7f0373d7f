#pragma once

#include "iconfig.h"

// "local-sync-config": the transport of the peer synchronisation
// ("websocket", "mqtt", anything else for none).
class LocalSyncConfig : public IConfig
{
public:
    LocalSyncConfig() = default;
    explicit LocalSyncConfig(const QJsonObject &json);

    static QString configKey() { return QStringLiteral("local-sync-config"); }
    QString key() const override { return configKey(); }
    QJsonObject toJson() const override;

    QString type = QStringLiteral("websocket");
};
