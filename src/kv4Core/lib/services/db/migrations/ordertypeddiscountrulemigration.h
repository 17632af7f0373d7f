#pragma once

#include "imigration.h"

// The receipt discount sum staff typed moves onto the order's own row
// (`discount_typed_sum`), which is journalled and sent with the order; the
// table that kept it on one terminal goes. Sums kept there are not carried
// over: the point goes on from the rule its terminals share, the sum the
// receipts took.
class OrderTypedDiscountRuleMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("OrderTypedDiscountRuleMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;

    // The statements of `up` that the fresh-install schema runs as well.
    static QStringList createStatements();
};
