/*
 * Adds a nullable fiscal_user_id column to kkt and drops it again through the shared migrateUp and
 * migrateDown, so rows stored before the step hold NULL there.
 */
#include "kktbyuseridmigration.h"

#include "migrationsql.h"

bool KktByUserIdMigration::up(const QSqlDatabase &db)
{
    return migrateUp(db, KV_MIGRATION_LOG(KktByUserIdMigration, name()),
                     {
                         QStringLiteral("ALTER TABLE kkt ADD COLUMN fiscal_user_id INTEGER"),
                     });
}

bool KktByUserIdMigration::down(const QSqlDatabase &db)
{
    return migrateDown(db, KV_MIGRATION_LOG(KktByUserIdMigration, name()),
                       {
                           QStringLiteral("ALTER TABLE kkt DROP COLUMN fiscal_user_id"),
                       });
}
