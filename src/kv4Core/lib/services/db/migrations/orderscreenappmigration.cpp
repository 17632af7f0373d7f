#include "orderscreenappmigration.h"

#include "migrationsql.h"

// One statement whose result is the step's; a failure writes no error line and
// the end line follows either way.
bool OrderScreenAppMigration::up(const QSqlDatabase &db)
{
    const MigrationLog log = KV_MIGRATION_LOG(OrderScreenAppMigration, name());
    log.step("up", "start");
    QSqlQuery query(db);
    const bool ok = query.exec(QStringLiteral(
        R"sql(CREATE TABLE IF NOT EXISTS order_screen_app (uuid TEXT PRIMARY KEY,name TEXT,data TEXT,terminal_user_id INTEGER,created_by INTEGER,created_at INTEGER,updated_at INTEGER, deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"));
    log.step("up", "end");
    return ok;
}

bool OrderScreenAppMigration::down(const QSqlDatabase &db)
{
    return migrateDown(db, KV_MIGRATION_LOG(OrderScreenAppMigration, name()),
                       {QStringLiteral("DROP TABLE IF EXISTS order_screen_app")});
}
