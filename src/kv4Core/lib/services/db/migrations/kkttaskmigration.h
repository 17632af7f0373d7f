#pragma once

#include "imigration.h"

// Fiscal-register tasks get the register's uuid and their own author and time
// columns in place of the fiscal number and the single time stamp.
class KktTaskMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("KktTaskMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
