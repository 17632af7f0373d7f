#pragma once

#include "imigration.h"

// The payment type of a shift transaction.
class PaymentTransactionMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("PaymentTransactionMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
