#pragma once

#include "imigration.h"

// Warehouses, stock, write-off reasons, nomenclature groups and the REST journal.
class WarehouseMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("WarehouseMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
