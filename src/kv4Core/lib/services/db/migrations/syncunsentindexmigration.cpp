/*
 * Gives each journal an index on is_sync and id, built from one list and dropped by name in down.
 * With is_sync fixed, the entries already stand in id order, so no sort is needed.
 */
#include "syncunsentindexmigration.h"

#include "migrationsql.h"

QStringList SyncUnsentIndexMigration::createStatements()
{
    // Each name must match its DROP in down, or the index would outlive a rollback.
    return {
        QStringLiteral("CREATE INDEX IF NOT EXISTS sync_is_sync_id ON sync (is_sync, id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS http_sync_is_sync_id ON http_sync (is_sync, id)"),
    };
}

bool SyncUnsentIndexMigration::up(const QSqlDatabase &db)
{
    MigrationStatements statements;
    for (const QString &text : createStatements())
        statements << MigrationStatement(text);
    return migrateUp(db, KV_MIGRATION_LOG(SyncUnsentIndexMigration, name()), statements);
}

bool SyncUnsentIndexMigration::down(const QSqlDatabase &db)
{
    return migrateDown(db, KV_MIGRATION_LOG(SyncUnsentIndexMigration, name()),
                       {
                           QStringLiteral("DROP INDEX IF EXISTS sync_is_sync_id"),
                           QStringLiteral("DROP INDEX IF EXISTS http_sync_is_sync_id"),
                       });
}
