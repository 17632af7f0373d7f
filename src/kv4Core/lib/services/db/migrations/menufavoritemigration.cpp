/*
 * Adds three nullable columns to menu through migrateUp and drops them through migrateDown,
 * discarding what they held.
 */
#include "menufavoritemigration.h"

#include "migrationsql.h"

bool MenuFavoriteMigration::up(const QSqlDatabase &db)
{
    // Existing rows get NULL, which is neither true nor false in SQL: a condition such as
    // is_favorite = 0 does not match them.
    return migrateUp(db, KV_MIGRATION_LOG(MenuFavoriteMigration, name()),
                     {
                         QStringLiteral("ALTER TABLE menu ADD COLUMN is_favorite BOOLEAN;"),
                         QStringLiteral("ALTER TABLE menu ADD COLUMN is_stopped BOOLEAN;"),
                         QStringLiteral("ALTER TABLE menu ADD COLUMN stopped_comment BOOLEAN;"),
                     });
}

bool MenuFavoriteMigration::down(const QSqlDatabase &db)
{
    return migrateDown(db, KV_MIGRATION_LOG(MenuFavoriteMigration, name()),
                       {
                           QStringLiteral("ALTER TABLE menu DROP COLUMN is_favorite"),
                           QStringLiteral("ALTER TABLE menu DROP COLUMN is_stopped"),
                           QStringLiteral("ALTER TABLE menu DROP COLUMN stopped_comment"),
                       });
}
