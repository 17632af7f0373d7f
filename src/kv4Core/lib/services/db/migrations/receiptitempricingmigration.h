#pragma once

#include "imigration.h"

// A receipt line keeps what the catalogue gave it when it was priced: the
// most discount its menu position allowed (`max_discount_percent`) and, for a
// reward, its n-plus-one promotion's rule (`reward_calc_type`,
// `reward_value`). They are journalled and sent with the line, so every
// terminal spreads a discount over it alike whatever its own catalogue holds.
// Lines stored before take them from this terminal's catalogue once.
class ReceiptItemPricingMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("ReceiptItemPricingMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;

    // The statements of `up` that the fresh-install schema runs as well.
    static QStringList createStatements();
};
