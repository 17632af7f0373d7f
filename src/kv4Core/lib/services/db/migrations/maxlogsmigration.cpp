/*
 * Creates the max_logs table and drops it again, with log lines tagged MaxAgeCheckMigration
 * instead of the value of name().
 */
#include "maxlogsmigration.h"

#include "migrationsql.h"

bool MaxLogsMigration::up(const QSqlDatabase &db)
{
    // Inserting a uuid that is already stored replaces the whole old row, so a column left out of
    // the new insert becomes NULL and does not keep its value.
    return migrateUp(db, KV_MIGRATION_LOG(MaxLogsMigration, QStringLiteral("MaxAgeCheckMigration")),
                     {
                         QStringLiteral(" CREATE TABLE IF NOT EXISTS max_logs ( id INTEGER PRIMARY KEY AUTOINCREMENT,  uuid TEXT NOT NULL,  order_uuid TEXT NOT NULL,  request_id TEXT,  sign TEXT,  session_id TEXT,  is_adult BOOLEAN,  response_is_ok BOOLEAN,  response_body TEXT,  created_at INTEGER NOT NULL,  updated_at INTEGER NOT NULL,  UNIQUE(uuid) ON CONFLICT REPLACE )"),
                     });
}

bool MaxLogsMigration::down(const QSqlDatabase &db)
{
    return migrateDown(db, KV_MIGRATION_LOG(MaxLogsMigration, QStringLiteral("MaxAgeCheckMigration")),
                       {
                           QStringLiteral("DROP TABLE IF EXISTS max_logs"),
                       });
}
