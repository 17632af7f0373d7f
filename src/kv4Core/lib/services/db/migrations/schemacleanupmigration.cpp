/*
 * Brings older databases in line by looking at the schema first and queueing only what is missing.
 * The column drop runs as a second batch with its own check, and a failed batch ends the step with
 * false.
 */
#include "schemacleanupmigration.h"

#include "migrationsql.h"

// Repairs what older databases may lack or still hold; each repair runs only
// where it is needed, and a check never fails the step.
bool SchemaCleanupMigration::up(const QSqlDatabase &db)
{
    const MigrationLog log = KV_MIGRATION_LOG(SchemaCleanupMigration, name());
    log.step("up", "start");
    QSqlQuery query(db);
    MigrationStatements statements;
    // SQLite has no IF NOT EXISTS for ADD COLUMN, so adding a column that is already there would
    // be an error; hence the look-up.
    if (!hasColumn(query, QStringLiteral("discount"), QStringLiteral("uuid"))) {
        log.write("up", QStringLiteral("[DB] op=migrate msg=SchemaCleanupMigration repair=discount.uuid"), LogWarning);
        statements << QStringLiteral("ALTER TABLE discount ADD COLUMN uuid TEXT")
                   << QStringLiteral("UPDATE config SET value = 0 WHERE key = 'last_update'");
    }
    statements << QStringLiteral("DROP TABLE IF EXISTS mqtt_sync");
    if (!execMigrationStatements(query, log, "up", statements))
        return false;
    // DROP COLUMN likewise fails on a missing column, so this cannot join the unconditional list
    // above.
    if (hasColumn(query, QStringLiteral("menu"), QStringLiteral("is_mod"))
        && !execMigrationStatements(query, log, "up", {QStringLiteral("ALTER TABLE menu DROP COLUMN is_mod")}))
        return false;
    log.step("up", "end");
    return true;
}

bool SchemaCleanupMigration::down(const QSqlDatabase &db)
{
    Q_UNUSED(db);
    KV_MIGRATION_LOG(SchemaCleanupMigration, name()).step("down", "noop");
    return true;
}
