/*
 * Lets an order carry its own discount: the reference to it plus the base percent and base sum,
 * which InitMigration gives to receipts but not to orders. The up step also sets the stored
 * last_update value back to 0, and the down step takes away the columns alone.
 */
#include "discountordermigration.h"

#include "migrationsql.h"

bool DiscountOrderMigration::up(const QSqlDatabase &db)
{
    // ORDER is an SQL keyword, so the table name needs its backticks. Old orders get NULL in the
    // new columns. The UPDATE changes nothing, and still succeeds, when config has no last_update
    // row; as config.value is a TEXT column, the 0 is stored as the text '0'.
    return migrateUp(db, KV_MIGRATION_LOG(DiscountOrderMigration, name()),
                     {
                         QStringLiteral("ALTER TABLE `order` ADD COLUMN discount_id INTEGER;"),
                         QStringLiteral("ALTER TABLE `order` ADD COLUMN discount_base_percent INTEGER;"),
                         QStringLiteral("ALTER TABLE `order` ADD COLUMN discount_base_sum INTEGER;"),
                         QStringLiteral("UPDATE config SET value = 0 WHERE key = 'last_update'"),
                     });
}

bool DiscountOrderMigration::down(const QSqlDatabase &db)
{
    // SQLite refuses to drop a column that an index, a view or a trigger still uses, so anything
    // built on these columns has to go first. The value last_update had before the up step is not
    // brought back.
    return migrateDown(db, KV_MIGRATION_LOG(DiscountOrderMigration, name()),
                       {
                           QStringLiteral("ALTER TABLE `order` DROP COLUMN discount_id"),
                           QStringLiteral("ALTER TABLE `order` DROP COLUMN discount_base_percent"),
                           QStringLiteral("ALTER TABLE `order` DROP COLUMN discount_base_sum"),
                       });
}
