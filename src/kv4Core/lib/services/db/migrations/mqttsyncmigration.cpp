/*
 * Creates the mqtt_sync table and drops it again with everything in it; IF NOT EXISTS and IF
 * EXISTS let either direction pass when there is nothing to do.
 */
#include "mqttsyncmigration.h"

#include "migrationsql.h"

bool MqttSyncMigration::up(const QSqlDatabase &db)
{
    // No column is unique, so the table itself accepts repeated uuids.
    return migrateUp(db, KV_MIGRATION_LOG(MqttSyncMigration, name()),
                     {
                         QStringLiteral("CREATE TABLE IF NOT EXISTS mqtt_sync (uuid TEXT NOT NULL,entity_uuid TEXT NOT NULL,name TEXT NOT NULL,body TEXT NOT NULL,is_sync NUMERIC NOT NULL)"),
                     });
}

bool MqttSyncMigration::down(const QSqlDatabase &db)
{
    return migrateDown(db, KV_MIGRATION_LOG(MqttSyncMigration, name()),
                       {
                           QStringLiteral("DROP TABLE IF EXISTS mqtt_sync"),
                       });
}
