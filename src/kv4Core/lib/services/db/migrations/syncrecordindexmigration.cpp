/*
 * Keeps one list of index statements, three indexes for each of the two journals, which up wraps
 * and hands to migrateUp. down drops the same indexes by name, so a renamed or added index has to
 * be changed in both lists.
 */
#include "syncrecordindexmigration.h"

#include "migrationsql.h"

QStringList SyncRecordIndexMigration::createStatements()
{
    // Column order matters: with name, entity_uuid and is_sync fixed by equality, id is left
    // sorted for a "before this row" test, while the is_sync, id order yields one state's rows in
    // journal order. IF NOT EXISTS compares names only, so new columns under an old name would
    // leave the old index standing.
    return {
        QStringLiteral("CREATE INDEX IF NOT EXISTS sync_record_state ON sync (name, entity_uuid, is_sync, id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS http_sync_record_state ON http_sync (name, entity_uuid, is_sync, id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS sync_state_record ON sync (is_sync, id, name, entity_uuid)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS http_sync_state_record ON http_sync (is_sync, id, name, entity_uuid)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS sync_uuid ON sync (uuid)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS http_sync_uuid ON http_sync (uuid)"),
    };
}

bool SyncRecordIndexMigration::up(const QSqlDatabase &db)
{
    MigrationStatements statements;
    for (const QString &text : createStatements())
        statements << MigrationStatement(text);
    return migrateUp(db, KV_MIGRATION_LOG(SyncRecordIndexMigration, name()), statements);
}

bool SyncRecordIndexMigration::down(const QSqlDatabase &db)
{
    return migrateDown(db, KV_MIGRATION_LOG(SyncRecordIndexMigration, name()),
                       {
                           QStringLiteral("DROP INDEX IF EXISTS sync_record_state"),
                           QStringLiteral("DROP INDEX IF EXISTS http_sync_record_state"),
                           QStringLiteral("DROP INDEX IF EXISTS sync_state_record"),
                           QStringLiteral("DROP INDEX IF EXISTS http_sync_state_record"),
                           QStringLiteral("DROP INDEX IF EXISTS sync_uuid"),
                           QStringLiteral("DROP INDEX IF EXISTS http_sync_uuid"),
                       });
}
