#pragma once

#include "imigration.h"

// The minimum price moves from the menu item to the receipt item.
class ReceiptItemMinPriceMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("ReceiptItemMinPriceMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
