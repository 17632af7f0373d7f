#pragma once

#include "imigration.h"

// Manual receipts with their items; slip text of payments.
class ReceiptsManualMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("ReceiptsManualMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
