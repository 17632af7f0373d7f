#pragma once

#include "imigration.h"

// The age-restriction flag of menu items.
class MenuIsAgeRestrictedMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("MenuCheckAdultMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
