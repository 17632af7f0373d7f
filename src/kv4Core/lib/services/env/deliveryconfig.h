#pragma once

#include "iconfig.h"

#include <QHash>
#include <QJsonArray>

// "delivery-config": delivery sources by name; a later element replaces an
// earlier one of the same source.
class DeliveryConfig : public IConfig
{
public:
    struct DeliverySource
    {
        QString title;
        QString image;
        QString source;
        bool is_active = false;
    };

    DeliveryConfig() = default;
    explicit DeliveryConfig(const QJsonArray &json);

    static QString configKey() { return QStringLiteral("delivery-config"); }
    QString key() const override { return configKey(); }
    QJsonObject toJson() const override;

    QHash<QString, DeliverySource> sources;
};
