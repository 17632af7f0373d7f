#pragma once

#include "imigration.h"

// Background colour and discount and bonus limits of menu items.
class MaxBonusMenuMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("MaxBonusMenuMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
