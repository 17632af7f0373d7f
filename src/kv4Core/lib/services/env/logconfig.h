/*
 * Holds the log settings as plain values, with defaults that apply until a document is read.
 */
#pragma once

#include "iconfig.h"

// "log-config": storing and pushing the terminal's log records.
class LogConfig : public IConfig
{
public:
    LogConfig() = default;
    explicit LogConfig(const QJsonObject &json);

    static QString configKey() { return QStringLiteral("log-config"); }
    QString key() const override { return configKey(); }
    QJsonObject toJson() const override;

    bool enabled = true;
    int push_lvl = 2;
    // Applies to a record built without a document; a document lacking this key yields 0.
    int period_push_ms = 30000;
    QString url;
};
