#pragma once

#include "iconfig.h"

// "sync-config": the cycle of the back-office synchronisation.
class SyncConfig : public IConfig
{
public:
    SyncConfig() = default;
    explicit SyncConfig(const QJsonObject &json);

    static QString configKey() { return QStringLiteral("sync-config"); }
    QString key() const override { return configKey(); }
    QJsonObject toJson() const override;

    bool enabled = true;
    int http_sync_ms = 30000;
    int http_sync_timeout_ms = 30000;
    int rows_to_sent = 100;
};
