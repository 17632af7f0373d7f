#pragma once

#include "imigration.h"

// Whether a discount earns bonuses on a payment that spends bonuses.
class DiscountReplenishmenWithExpenseMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("DiscountReplenishmentWithExpenseMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
