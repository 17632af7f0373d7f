#pragma once

#include "imigration.h"

// The first form of the point database: the 46 tables that the later steps
// extend. `down` drops them, with two older tables no step creates.
class InitMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("InitMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
