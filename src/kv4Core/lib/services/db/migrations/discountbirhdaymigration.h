#pragma once

#include "imigration.h"

// Birthday and welcome bonus settings of discounts.
class DiscountBirhdayMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("DiscountBirhdayMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
