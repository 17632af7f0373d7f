#pragma once

#include "imigration.h"

// Menu groups, their rules and per-client counters of N-plus-one discounts.
class NPlusDiscountMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("NPlusDiscountMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
