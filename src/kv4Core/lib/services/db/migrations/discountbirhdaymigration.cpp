/*
 * Extends the discount table with the settings of birthday and welcome bonuses, the largest
 * payment with bonuses and the expiry of bonuses. The table has to exist already, since each
 * statement alters it in place.
 */
#include "discountbirhdaymigration.h"

#include "migrationsql.h"

bool DiscountBirhdayMigration::up(const QSqlDatabase &db)
{
    // The statements add one column each because SQLite accepts a single ADD COLUMN per ALTER
    // TABLE. There is no default, so discounts stored before the step hold NULL in all six
    // columns, which is different from a bonus or a day count of 0.
    return migrateUp(db, KV_MIGRATION_LOG(DiscountBirhdayMigration, name()),
                     {
                         QStringLiteral(" ALTER TABLE discount  ADD COLUMN birthday_bonus INTEGER;"),
                         QStringLiteral(" ALTER TABLE discount  ADD COLUMN birthday_before_days INTEGER;"),
                         QStringLiteral(" ALTER TABLE discount  ADD COLUMN birthday_after_days INTEGER;"),
                         QStringLiteral(" ALTER TABLE discount  ADD COLUMN welcome_bonus INTEGER;"),
                         QStringLiteral(" ALTER TABLE discount  ADD COLUMN maximum_payment_with_bonus INTEGER;"),
                         QStringLiteral(" ALTER TABLE discount  ADD COLUMN bonus_expired_days INTEGER;"),
                     });
}

bool DiscountBirhdayMigration::down(const QSqlDatabase &db)
{
    return migrateDown(db, KV_MIGRATION_LOG(DiscountBirhdayMigration, name()), {});
}
