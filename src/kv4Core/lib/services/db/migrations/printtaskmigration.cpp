/*
 * Creates the printer_task table, which RemotePrinterTaskMigration later extends with more
 * columns.
 */
#include "printtaskmigration.h"

#include "migrationsql.h"

bool PrintTaskMigration::up(const QSqlDatabase &db)
{
    return migrateUp(db, KV_MIGRATION_LOG(PrintTaskMigration, name()),
                     {
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS printer_task (uuid TEXT PRIMARY KEY,name TEXT NOT NULL,body TEXT NOT NULL,error_message TEXT,is_completed NUMERIC NOT NULL,completed_at INTEGER,created_by INTEGER,created_at INTEGER NOT NULL,updated_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                     });
}

bool PrintTaskMigration::down(const QSqlDatabase &db)
{
    // The empty list leaves printer_task and its rows in place; IF NOT EXISTS lets `up` run over
    // the kept table.
    return migrateDown(db, KV_MIGRATION_LOG(PrintTaskMigration, name()), {});
}
