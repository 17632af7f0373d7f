#pragma once

#include "iconfig.h"

#include <QHash>

// "lmchz-token-config": access tokens of the local marking module, by name, each
// with its expiry text. Its JSON form carries the tokens: never log it.
class LmChzTokenConfig : public IConfig
{
public:
    struct LmChzToken
    {
        QString token;
        QString expDate;
    };

    LmChzTokenConfig() = default;
    explicit LmChzTokenConfig(const QJsonObject &json);

    static QString configKey() { return QStringLiteral("lmchz-token-config"); }
    QString key() const override { return configKey(); }
    QJsonObject toJson() const override;

    QHash<QString, LmChzToken> tokens;
};
