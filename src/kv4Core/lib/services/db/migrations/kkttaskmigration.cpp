/*
 * Reshapes kkt_task in place, one column per ALTER TABLE, so stored tasks keep their rows. up
 * hands its list to migrateUp, which stops at the first failure and returns false, while down
 * hands the reverse to migrateDown, which passes over failures and returns true. No value is
 * carried from an old column to a new one.
 */
#include "kkttaskmigration.h"

#include "migrationsql.h"

// The two NOT NULL columns carry a default: SQLite adds a NOT NULL column to a
// table that holds rows only when it has one, and stored tasks must upgrade.
bool KktTaskMigration::up(const QSqlDatabase &db)
{
    // A task stored before this step ends with the defaults in kkt_uuid and created_at (0 for the
    // latter) and NULL in the other new columns.
    return migrateUp(db, KV_MIGRATION_LOG(KktTaskMigration, name()),
                     {
                         QStringLiteral("ALTER TABLE kkt_task ADD COLUMN kkt_uuid TEXT NOT NULL DEFAULT ''"),
                         QStringLiteral("ALTER TABLE kkt_task ADD COLUMN completed_at INTEGER"),
                         QStringLiteral("ALTER TABLE kkt_task ADD COLUMN created_by INTEGER"),
                         QStringLiteral("ALTER TABLE kkt_task ADD COLUMN created_at INTEGER NOT NULL DEFAULT 0"),
                         QStringLiteral("ALTER TABLE kkt_task ADD COLUMN updated_at INTEGER"),
                         QStringLiteral("ALTER TABLE kkt_task DROP COLUMN kkt_fiskalnumber"),
                         QStringLiteral("ALTER TABLE kkt_task DROP COLUMN timestamp"),
                     });
}

// Dropping the new columns discards what was written to them, and the earlier fiscal numbers and
// time stamps are not rebuilt.
bool KktTaskMigration::down(const QSqlDatabase &db)
{
    return migrateDown(db, KV_MIGRATION_LOG(KktTaskMigration, name()),
                       {
                           QStringLiteral("ALTER TABLE kkt_task DROP COLUMN kkt_uuid"),
                           QStringLiteral("ALTER TABLE kkt_task DROP COLUMN completed_at"),
                           QStringLiteral("ALTER TABLE kkt_task DROP COLUMN created_by"),
                           QStringLiteral("ALTER TABLE kkt_task DROP COLUMN created_at"),
                           QStringLiteral("ALTER TABLE kkt_task DROP COLUMN updated_at"),
                           QStringLiteral("ALTER TABLE kkt_task ADD COLUMN kkt_fiskalnumber TEXT NOT NULL"),
                           QStringLiteral("ALTER TABLE kkt_task ADD COLUMN timestamp INTEGER NOT NULL"),
                       });
}
