/*
 * Creates and drops the table in which runs of flow commands are recorded, each with its flow,
 * command, entity, arguments and outcome. The step depends on no other table.
 */
#include "flowcommandshashmigration.h"

#include "migrationsql.h"

bool FlowCommandsHashMigration::up(const QSqlDatabase &db)
{
    // Nothing but id is unique, so running the same command for the same entity twice gives two
    // rows. A row starts with is_finished at 0 and no error texts. AUTOINCREMENT keeps SQLite from
    // reusing the id of a deleted row, so a larger id means a later insert.
    return migrateUp(db, KV_MIGRATION_LOG(FlowCommandsHashMigration, name()),
                     {
                         QStringLiteral("CREATE TABLE IF NOT EXISTS flow_commands_hash ( id INTEGER PRIMARY KEY AUTOINCREMENT, flow_name TEXT NOT NULL, command_name TEXT NOT NULL, entity_uuid TEXT NOT NULL, flow_args TEXT NOT NULL, is_finished BOOLEAN DEFAULT FALSE,  error_message TEXT, error_description TEXT)"),
                     });
}

bool FlowCommandsHashMigration::down(const QSqlDatabase &db)
{
    // SQLite forgets the id counter together with the table, so after another up step the ids
    // start again at 1.
    return migrateDown(db, KV_MIGRATION_LOG(FlowCommandsHashMigration, name()),
                       {
                           QStringLiteral("DROP TABLE IF EXISTS flow_commands_hash"),
                       });
}
