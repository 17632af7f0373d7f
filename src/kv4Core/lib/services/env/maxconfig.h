#pragma once

#include "iconfig.h"

// "max-age-verification-config": the age-verification service and the legal
// entities' integration tokens. Its JSON form carries the tokens: never log it.
class MaxConfig : public IConfig
{
public:
    MaxConfig() = default;
    explicit MaxConfig(const QJsonObject &json);

    static QString configKey() { return QStringLiteral("max-age-verification-config"); }
    QString key() const override { return configKey(); }
    QJsonObject toJson() const override;

    QString url;
    QJsonObject legal_entities;
};
