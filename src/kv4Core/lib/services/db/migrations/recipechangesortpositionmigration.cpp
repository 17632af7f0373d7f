/*
 * Adds a sort_position column to recipe_change and recipe_change_to, and drops both on the way
 * back.
 */
#include "recipechangesortpositionmigration.h"

#include "migrationsql.h"

bool RecipeChangeSortPositionMigration::up(const QSqlDatabase &db)
{
    // Rows already stored all read 0, so they tie until positions are written; a query that sorts
    // by this column alone gets no fixed order among them.
    return migrateUp(db, KV_MIGRATION_LOG(RecipeChangeSortPositionMigration, name()),
                     {
                         QStringLiteral("ALTER TABLE `recipe_change` ADD COLUMN sort_position INTEGER DEFAULT 0;"),
                         QStringLiteral("ALTER TABLE `recipe_change_to` ADD COLUMN sort_position INTEGER DEFAULT 0;"),
                     });
}

bool RecipeChangeSortPositionMigration::down(const QSqlDatabase &db)
{
    return migrateDown(db, KV_MIGRATION_LOG(RecipeChangeSortPositionMigration, name()),
                       {
                           QStringLiteral("ALTER TABLE `recipe_change` DROP COLUMN sort_position"),
                           QStringLiteral("ALTER TABLE `recipe_change_to` DROP COLUMN sort_position"),
                       });
}
