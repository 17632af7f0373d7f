/*
 * Extends printer_task with a printer, terminal users, a status and an attempt count, then derives
 * the status of stored tasks from is_completed. The table must already exist, as created by
 * PrintTaskMigration.
 */
#include "remoteprintertaskmigration.h"

#include "migrationsql.h"

bool RemotePrinterTaskMigration::up(const QSqlDatabase &db)
{
    // SQLite accepts a NOT NULL column on an existing table just with a non-null default, hence
    // 'done' and 1. The update must come after the columns: a stored task with is_completed 1
    // stays 'done', one with 0 becomes 'error'. Its attempts stay at 1 either way.
    return migrateUp(db, KV_MIGRATION_LOG(RemotePrinterTaskMigration, name()),
                     {
                         QStringLiteral("ALTER TABLE printer_task ADD COLUMN printer_uuid TEXT"),
                         QStringLiteral("ALTER TABLE printer_task ADD COLUMN printer_name TEXT"),
                         QStringLiteral("ALTER TABLE printer_task ADD COLUMN terminal_user_id INTEGER"),
                         QStringLiteral("ALTER TABLE printer_task ADD COLUMN created_terminal_user_id INTEGER"),
                         QStringLiteral("ALTER TABLE printer_task ADD COLUMN status TEXT NOT NULL DEFAULT 'done'"),
                         QStringLiteral("ALTER TABLE printer_task ADD COLUMN attempts INTEGER NOT NULL DEFAULT 1"),
                         QStringLiteral("UPDATE printer_task SET status = CASE WHEN is_completed = 1 THEN 'done' ELSE 'error' END"),
                     });
}

bool RemotePrinterTaskMigration::down(const QSqlDatabase &db)
{
    // is_completed was left untouched by `up`, so completion survives the loss of status.
    return migrateDown(db, KV_MIGRATION_LOG(RemotePrinterTaskMigration, name()),
                       {
                           QStringLiteral("ALTER TABLE printer_task DROP COLUMN attempts"),
                           QStringLiteral("ALTER TABLE printer_task DROP COLUMN status"),
                           QStringLiteral("ALTER TABLE printer_task DROP COLUMN created_terminal_user_id"),
                           QStringLiteral("ALTER TABLE printer_task DROP COLUMN terminal_user_id"),
                           QStringLiteral("ALTER TABLE printer_task DROP COLUMN printer_name"),
                           QStringLiteral("ALTER TABLE printer_task DROP COLUMN printer_uuid"),
                       });
}
