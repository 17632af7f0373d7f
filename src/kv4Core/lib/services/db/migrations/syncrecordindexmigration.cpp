#include "syncrecordindexmigration.h"

#include "migrationsql.h"

QStringList SyncRecordIndexMigration::createStatements()
{
    return {
        QStringLiteral("CREATE INDEX IF NOT EXISTS sync_record_state ON sync (name, entity_uuid, is_sync, id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS http_sync_record_state ON http_sync (name, entity_uuid, is_sync, id)"),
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
                       });
}
