#pragma once

#include "imigration.h"

// The write-off flag of receipt items.
class WriteOffReceiptItemMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("WriteOffReceiptItemMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
