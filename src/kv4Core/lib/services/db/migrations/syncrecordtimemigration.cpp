/*
 * Adds record_updated_at to sync, fills it for the rows in states 0 and 3, then leaves a trigger
 * to fill it for later inserts. Backfill and trigger share one SQL expression, so both read a body
 * alike.
 */
#include "syncrecordtimemigration.h"

#include "migrationsql.h"

namespace {

// The record's time as the body carries it: a whole number of seconds, 0 when
// it carries none or is no JSON at all.
QString bodyTime(const QString &body)
{
    // json_extract raises an error on malformed text, so the CASE lets only valid JSON reach it. A
    // body of {"updated_at":"1700.9"} gives 1700; {} or broken text gives NULL, which COALESCE
    // turns into 0.
    return QStringLiteral("COALESCE(CASE WHEN json_valid(%1) THEN CAST(json_extract(%1, '$.updated_at') AS INTEGER) "
                          "END, 0)")
        .arg(body);
}

} // namespace

QStringList SyncRecordTimeMigration::createStatements()
{
    // The column has to exist before the other statements name it. The trigger leaves a time
    // supplied by the writer alone, since it fires only on NULL.
    return {
        QStringLiteral("ALTER TABLE sync ADD COLUMN record_updated_at INTEGER"),
        // Only the rows still to be delivered are ever compared.
        QStringLiteral("UPDATE sync SET record_updated_at = %1 WHERE is_sync IN (0, 3)").arg(bodyTime(QStringLiteral("body"))),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS sync_record_time_fill AFTER INSERT ON sync "
                       "WHEN NEW.record_updated_at IS NULL BEGIN "
                       "UPDATE sync SET record_updated_at = %1 WHERE rowid = NEW.rowid; END")
            .arg(bodyTime(QStringLiteral("NEW.body"))),
        QStringLiteral("CREATE INDEX IF NOT EXISTS sync_record_time ON sync "
                       "(name, entity_uuid, is_sync, updated_at, record_updated_at)"),
    };
}

bool SyncRecordTimeMigration::up(const QSqlDatabase &db)
{
    MigrationStatements statements;
    for (const QString &text : createStatements())
        statements << MigrationStatement(text);
    return migrateUp(db, KV_MIGRATION_LOG(SyncRecordTimeMigration, name()), statements);
}

bool SyncRecordTimeMigration::down(const QSqlDatabase &db)
{
    // The index and trigger go first because SQLite refuses to drop a column that either still
    // uses.
    return migrateDown(db, KV_MIGRATION_LOG(SyncRecordTimeMigration, name()),
                       {
                           QStringLiteral("DROP INDEX IF EXISTS sync_record_time"),
                           QStringLiteral("DROP TRIGGER IF EXISTS sync_record_time_fill"),
                           QStringLiteral("ALTER TABLE sync DROP COLUMN record_updated_at"),
                       });
}
