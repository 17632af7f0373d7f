#pragma once

#include "imigration.h"

// The receipt discount sums staff typed, kept on this terminal only, by order.
class OrderTypedDiscountMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("OrderTypedDiscountMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;

    // The statements of `up`; the fresh-install schema runs them as well.
    static QStringList createStatements();
};
