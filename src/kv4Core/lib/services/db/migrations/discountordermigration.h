/*
 * Declares the step that adds the discount columns to orders, keyed by its name() string.
 */
#pragma once

#include "imigration.h"

// The discount of an order.
class DiscountOrderMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("DiscountOrderMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
