/*
 * Adds the client column total_spent in up and drops it again in down, with one SQL statement each
 * way.
 */
#include "clienttotalspentmigration.h"

#include "migrationsql.h"

bool ClientTotalSpentMigration::up(const QSqlDatabase &db)
{
    // No default is given, so client rows that already exist read NULL here, not 0.
    return migrateUp(db, KV_MIGRATION_LOG(ClientTotalSpentMigration, name()),
                     {
                         QStringLiteral("ALTER TABLE client ADD COLUMN total_spent INTEGER;"),
                     });
}

bool ClientTotalSpentMigration::down(const QSqlDatabase &db)
{
    return migrateDown(db, KV_MIGRATION_LOG(ClientTotalSpentMigration, name()),
                       {
                           QStringLiteral("ALTER TABLE client DROP COLUMN total_spent"),
                       });
}
