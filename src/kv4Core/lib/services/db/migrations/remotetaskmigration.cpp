/*
 * Renames the existing kkt_task table to kkt_task_raw and creates a new kkt_task under the freed
 * name. It also adds kkt_task_uuid to the raw table and shift_state to kkt.
 */
#include "remotetaskmigration.h"

#include "migrationsql.h"

bool RemoteTaskMigration::up(const QSqlDatabase &db)
{
    // The rename must come first: with the old table still in place, IF NOT EXISTS would skip the
    // creation without an error.
    return migrateUp(db, KV_MIGRATION_LOG(RemoteTaskMigration, name()),
                     {
                         QStringLiteral("ALTER TABLE kkt_task RENAME TO kkt_task_raw"),
                         QStringLiteral("ALTER TABLE kkt_task_raw ADD COLUMN kkt_task_uuid TEXT"),
                         QStringLiteral("ALTER TABLE kkt ADD COLUMN shift_state TEXT"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS kkt_task (uuid TEXT PRIMARY KEY,type TEXT NOT NULL,name TEXT NOT NULL,body TEXT NOT NULL,legal_entity_uuid TEXT,kkt_uuid TEXT,kkt_name TEXT,terminal_user_id INTEGER,created_terminal_user_id INTEGER,receipt_uuid TEXT,status TEXT NOT NULL,attempts INTEGER NOT NULL,answer TEXT,result TEXT,error_code INTEGER,error_message TEXT,is_completed NUMERIC NOT NULL,completed_at INTEGER,created_by INTEGER,created_at INTEGER NOT NULL,updated_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                     });
}

bool RemoteTaskMigration::down(const QSqlDatabase &db)
{
    // The new kkt_task is dropped, with its rows, before the raw table can take its name back.
    // Rows of the raw table are kept.
    return migrateDown(db, KV_MIGRATION_LOG(RemoteTaskMigration, name()),
                       {
                           QStringLiteral("ALTER TABLE kkt DROP COLUMN shift_state"),
                           QStringLiteral("DROP TABLE IF EXISTS kkt_task"),
                           QStringLiteral("ALTER TABLE kkt_task_raw DROP COLUMN kkt_task_uuid"),
                           QStringLiteral("ALTER TABLE kkt_task_raw RENAME TO kkt_task"),
                       });
}
