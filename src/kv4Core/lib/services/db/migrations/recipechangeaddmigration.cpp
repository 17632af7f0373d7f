/*
 * Extends three recipe tables with columns for removals and step limits. Each statement adds one
 * column, and `down` has a matching drop for each, so a column added to one list needs its
 * counterpart in the other.
 */
#include "recipechangeaddmigration.h"

#include "migrationsql.h"

bool RecipeChangeAddMigration::up(const QSqlDatabase &db)
{
    // Rows already stored read 0 in is_removed and can_remove, so they count as not removed and
    // not removable. The other new columns have no default and read NULL, which readers must tell
    // apart from a real 0. SQLite has no separate boolean type: a BOOLEAN column holds the numbers
    // 0 and 1.
    return migrateUp(db, KV_MIGRATION_LOG(RecipeChangeAddMigration, name()),
                     {
                         QStringLiteral("ALTER TABLE `receipt_item_recipe_change` ADD COLUMN removed_nomenclature_uuid TEXT;"),
                         QStringLiteral("ALTER TABLE `receipt_item_recipe_change` ADD COLUMN removed_nomenclature_recipe_uuid TEXT;"),
                         QStringLiteral("ALTER TABLE `receipt_item_recipe_change` ADD COLUMN is_removed BOOLEAN DEFAULT 0;"),
                         QStringLiteral("ALTER TABLE `receipt_item_recipe_change` ADD COLUMN step_quantity NUMERIC;"),
                         QStringLiteral("ALTER TABLE `recipe_item` ADD COLUMN can_remove BOOLEAN DEFAULT 0;"),
                         QStringLiteral("ALTER TABLE `recipe_item` ADD COLUMN nomenclature_recipe_id INTEGER;"),
                         QStringLiteral("ALTER TABLE `recipe_change` ADD COLUMN max_steps INTEGER;"),
                     });
}

bool RecipeChangeAddMigration::down(const QSqlDatabase &db)
{
    // The tables and their older columns stay; values in the dropped columns are lost.
    return migrateDown(db, KV_MIGRATION_LOG(RecipeChangeAddMigration, name()),
                       {
                           QStringLiteral("ALTER TABLE `receipt_item_recipe_change` DROP COLUMN removed_nomenclature_uuid"),
                           QStringLiteral("ALTER TABLE `receipt_item_recipe_change` DROP COLUMN removed_nomenclature_recipe_uuid"),
                           QStringLiteral("ALTER TABLE `receipt_item_recipe_change` DROP COLUMN is_removed"),
                           QStringLiteral("ALTER TABLE `receipt_item_recipe_change` DROP COLUMN step_quantity"),
                           QStringLiteral("ALTER TABLE `recipe_item` DROP COLUMN can_remove"),
                           QStringLiteral("ALTER TABLE `recipe_item` DROP COLUMN nomenclature_recipe_id"),
                           QStringLiteral("ALTER TABLE `recipe_change` DROP COLUMN max_steps"),
                       });
}
