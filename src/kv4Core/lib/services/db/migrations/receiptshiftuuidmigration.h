#pragma once

#include "imigration.h"

// Rebuilds the receipt table so that a receipt may have no shift; every receipt is carried over.
class ReceiptShiftUuidMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("ReceiptShiftUuidMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
