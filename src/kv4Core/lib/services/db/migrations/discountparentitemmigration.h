#pragma once

#include "imigration.h"

// The discount of a receipt item and the item it derives from.
class DiscountParentItemMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("DiscountParentItemMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
