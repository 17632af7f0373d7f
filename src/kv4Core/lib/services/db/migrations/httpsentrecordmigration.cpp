/*
 * Keeps a lasting list of entities whose REST call was sent, filled by SQLite itself through two
 * triggers on http_sync. One trigger covers calls marked as sent later, the other calls inserted
 * as already sent, and a final copy picks up those sent before the step. The http_sync table must
 * exist first, because the triggers are attached to it and the copy reads it.
 */
#include "httpsentrecordmigration.h"

#include "migrationsql.h"

QStringList HttpSentRecordMigration::createStatements()
{
    // The table comes first because the copy at the end writes to it. Two sent calls for uuid 'a'
    // give one row: OR IGNORE keeps the first name. Inside a trigger, though, a conflict clause on
    // the statement that fires it takes precedence, so an INSERT OR REPLACE into http_sync would
    // overwrite the row. An empty or NULL entity_uuid fails the condition and is not recorded.
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS http_sent_record (entity_uuid TEXT PRIMARY KEY NOT NULL, "
                       "name TEXT NOT NULL)"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS http_sync_sent_record AFTER UPDATE OF is_sync ON http_sync "
                       "WHEN NEW.is_sync = 1 AND NEW.entity_uuid <> '' BEGIN "
                       "INSERT OR IGNORE INTO http_sent_record (entity_uuid, name) VALUES (NEW.entity_uuid, NEW.name); "
                       "END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS http_sync_sent_record_insert AFTER INSERT ON http_sync "
                       "WHEN NEW.is_sync = 1 AND NEW.entity_uuid <> '' BEGIN "
                       "INSERT OR IGNORE INTO http_sent_record (entity_uuid, name) VALUES (NEW.entity_uuid, NEW.name); "
                       "END"),
        // The calls sent before, still in the queue.
        QStringLiteral("INSERT OR IGNORE INTO http_sent_record (entity_uuid, name) "
                       "SELECT entity_uuid, name FROM http_sync WHERE is_sync = 1 AND entity_uuid <> ''"),
    };
}

bool HttpSentRecordMigration::up(const QSqlDatabase &db)
{
    // The order of the texts is kept, since the later ones rely on the table made by the first.
    MigrationStatements statements;
    for (const QString &text : createStatements())
        statements << MigrationStatement(text);
    return migrateUp(db, KV_MIGRATION_LOG(HttpSentRecordMigration, name()), statements);
}

bool HttpSentRecordMigration::down(const QSqlDatabase &db)
{
    // The triggers belong to http_sync and would survive the drop of http_sent_record. They go
    // first, because a trigger left without its target table would make the next update that marks
    // a call as sent fail. Another up step recovers only the entities whose sent calls are still
    // in the queue.
    return migrateDown(db, KV_MIGRATION_LOG(HttpSentRecordMigration, name()),
                       {QStringLiteral("DROP TRIGGER IF EXISTS http_sync_sent_record"),
                        QStringLiteral("DROP TRIGGER IF EXISTS http_sync_sent_record_insert"),
                        QStringLiteral("DROP TABLE IF EXISTS http_sent_record")});
}
