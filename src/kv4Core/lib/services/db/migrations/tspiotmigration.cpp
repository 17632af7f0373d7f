/*
 * Adds two nullable text columns to receipt_item, one for a status and one for its description,
 * and removes them in down. Items already stored hold NULL in both.
 */
#include "tspiotmigration.h"

#include "migrationsql.h"

bool TsPiotMigration::up(const QSqlDatabase &db)
{
    return migrateUp(db, KV_MIGRATION_LOG(TsPiotMigration, name()),
                     {
                         QStringLiteral("ALTER TABLE receipt_item ADD COLUMN tspiot_status TEXT;"),
                         QStringLiteral("ALTER TABLE receipt_item ADD COLUMN tspiot_description TEXT;"),
                     });
}

// Dropping the columns discards the values stored in them; the rest of each item stays.
bool TsPiotMigration::down(const QSqlDatabase &db)
{
    return migrateDown(db, KV_MIGRATION_LOG(TsPiotMigration, name()),
                       {
                           QStringLiteral("ALTER TABLE receipt_item DROP COLUMN tspiot_status"),
                           QStringLiteral("ALTER TABLE receipt_item DROP COLUMN tspiot_description"),
                       });
}
