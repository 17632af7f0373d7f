/*
 * Adds is_age_restricted to menu and drops it again, with log lines tagged by name(), which is
 * MenuCheckAdultMigration.
 */
#include "menuisagerestrictedmigration.h"

#include "migrationsql.h"

bool MenuIsAgeRestrictedMigration::up(const QSqlDatabase &db)
{
    // DEFAULT 0 makes existing rows read 0, so they count as unrestricted without an update.
    return migrateUp(db, KV_MIGRATION_LOG(MenuIsAgeRestrictedMigration, name()),
                     {
                         QStringLiteral("ALTER TABLE menu ADD COLUMN is_age_restricted BOOLEAN DEFAULT 0;"),
                     });
}

bool MenuIsAgeRestrictedMigration::down(const QSqlDatabase &db)
{
    return migrateDown(db, KV_MIGRATION_LOG(MenuIsAgeRestrictedMigration, name()),
                       {
                           QStringLiteral("ALTER TABLE menu DROP COLUMN is_age_restricted;"),
                       });
}
