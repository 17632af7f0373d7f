#pragma once

#include "imigration.h"

// A journal table for the broker transport (removed again by a later step).
class MqttSyncMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("MqttSyncMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
