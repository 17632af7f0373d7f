#pragma once

#include "iconfig.h"

#include <QJsonArray>
#include <QList>

// "point-terminal-config": the terminals of the sales point, in document order.
class PointTerminalConfig : public IConfig
{
public:
    struct PointTerminal
    {
        int terminal_user_id = -1;
        QString type;
        QString name;
    };

    PointTerminalConfig() = default;
    explicit PointTerminalConfig(const QJsonArray &json);

    static QString configKey() { return QStringLiteral("point-terminal-config"); }
    QString key() const override { return configKey(); }
    // One member per terminal user id; entries sharing an id collapse into the last.
    QJsonObject toJson() const override;

    QList<PointTerminal> terminals;
};
