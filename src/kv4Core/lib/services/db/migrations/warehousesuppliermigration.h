/*
 * Declares the step that creates the supplier table going up and drops it going down.
 */
#pragma once

#include "imigration.h"

// Suppliers.
class WarehouseSupplierMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("WarehouseSupplierMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
