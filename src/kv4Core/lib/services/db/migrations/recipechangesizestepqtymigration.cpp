/*
 * Adds one nullable column to each of three tables and sets the last_update config value to 0.
 * Rows already stored read NULL in the new columns.
 */
#include "recipechangesizestepqtymigration.h"

#include "migrationsql.h"

bool RecipeChangeSizeStepQtyMigration::up(const QSqlDatabase &db)
{
    // The config update touches an existing last_update row and inserts none.
    return migrateUp(db, KV_MIGRATION_LOG(RecipeChangeSizeStepQtyMigration, name()),
                     {
                         QStringLiteral("ALTER TABLE `recipe_change_to_size` ADD COLUMN step_quantity NUMERIC;"),
                         QStringLiteral("ALTER TABLE `n_plus_one_to_client` ADD COLUMN deleted_at TEXT;"),
                         QStringLiteral("ALTER TABLE `receipt` ADD COLUMN return_uuid TEXT;"),
                         QStringLiteral("UPDATE config SET value = 0 WHERE key = 'last_update'"),
                     });
}

bool RecipeChangeSizeStepQtyMigration::down(const QSqlDatabase &db)
{
    // The columns go with their values, while last_update keeps whatever value it has by then, as
    // its earlier one was not saved.
    return migrateDown(db, KV_MIGRATION_LOG(RecipeChangeSizeStepQtyMigration, name()),
                       {
                           QStringLiteral("ALTER TABLE `recipe_change_to_size` DROP COLUMN step_quantity"),
                           QStringLiteral("ALTER TABLE `n_plus_one_to_client` DROP COLUMN deleted_at"),
                           QStringLiteral("ALTER TABLE `receipt` DROP COLUMN return_uuid"),
                       });
}
