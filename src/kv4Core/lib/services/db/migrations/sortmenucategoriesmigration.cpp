/*
 * Adds a nullable sort_position to menu_category and drops it again on the way down. Existing
 * categories hold NULL there, which SQLite sorts before any number in ascending order, until a
 * position is written.
 */
#include "sortmenucategoriesmigration.h"

#include "migrationsql.h"

bool SortMenuCategoriesMigration::up(const QSqlDatabase &db)
{
    return migrateUp(db, KV_MIGRATION_LOG(SortMenuCategoriesMigration, name()),
                     {
                         QStringLiteral(" ALTER TABLE menu_category  ADD COLUMN sort_position INTEGER;"),
                     });
}

bool SortMenuCategoriesMigration::down(const QSqlDatabase &db)
{
    return migrateDown(db, KV_MIGRATION_LOG(SortMenuCategoriesMigration, name()),
                       {
                           QStringLiteral("ALTER TABLE menu_category DROP COLUMN sort_position"),
                       });
}
