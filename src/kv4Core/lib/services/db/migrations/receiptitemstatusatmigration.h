#pragma once

#include "imigration.h"

// The times at which receipt items became preparing and ready.
class ReceiptItemStatusAtMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("ReceiptItemStatusAtMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
