/*
 * Rebuilds sync by filling a new table, dropping the old one and renaming the new one into its
 * place. Copied rows get fresh ids and NULL in updated_by and updated_at.
 */
#include "updatedbysyncmigration.h"

#include "migrationsql.h"

bool UpdatedBySyncMigration::up(const QSqlDatabase &db)
{
    // The copy must precede the drop, and the drop must free the name before the rename. Dropping
    // sync also removes its indexes and triggers.
    return migrateUp(db, KV_MIGRATION_LOG(UpdatedBySyncMigration, name()),
                     {
                         QStringLiteral(" CREATE TABLE IF NOT EXISTS sync_rename ( id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT NOT NULL, entity_uuid TEXT NOT NULL, name TEXT NOT NULL, body TEXT NOT NULL, is_sync NUMERIC NOT NULL, updated_by INTEGER, updated_at INTEGER );"),
                         QStringLiteral(" INSERT INTO sync_rename (uuid, entity_uuid, name, body, is_sync) SELECT uuid, entity_uuid, name, body, is_sync FROM sync; "),
                         QStringLiteral(" DROP TABLE sync;"),
                         QStringLiteral(" ALTER TABLE sync_rename RENAME TO sync; "),
                     });
}

bool UpdatedBySyncMigration::down(const QSqlDatabase &db)
{
    return migrateDown(db, KV_MIGRATION_LOG(UpdatedBySyncMigration, name()), {});
}
