/*
 * Adds one flag to the discount table, switched on by default, and removes it on the way down. The
 * key in name() is spelled "Replenishment", unlike the class, and has to stay so because applied
 * steps are recorded under it.
 */
#include "discountreplenishmenwithexpensemigration.h"

#include "migrationsql.h"

bool DiscountReplenishmenWithExpenseMigration::up(const QSqlDatabase &db)
{
    // The default also covers discounts stored before the step: they read 1 without being
    // rewritten. An insert that leaves the column out gets 1 as well, but one that passes NULL
    // explicitly stores NULL, so readers can meet three states.
    return migrateUp(db, KV_MIGRATION_LOG(DiscountReplenishmenWithExpenseMigration, name()),
                     {
                         QStringLiteral("ALTER TABLE `discount` ADD COLUMN is_replenishment_with_expense_bonus BOOLEAN DEFAULT TRUE"),
                     });
}

bool DiscountReplenishmenWithExpenseMigration::down(const QSqlDatabase &db)
{
    // Discounts whose flag was switched off lose that choice; after another up step they read 1
    // again.
    return migrateDown(db, KV_MIGRATION_LOG(DiscountReplenishmenWithExpenseMigration, name()),
                       {
                           QStringLiteral("ALTER TABLE `discount` DROP COLUMN is_replenishment_with_expense_bonus;"),
                       });
}
