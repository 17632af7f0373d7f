#include "cumulativemigration.h"

#include "migrationsql.h"

bool CumulativeMigration::up(const QSqlDatabase &db)
{
    return execStatements(db,
        {
            QStringLiteral("CREATE TABLE IF NOT EXISTS migrations (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL)"),
            QStringLiteral("CREATE TABLE IF NOT EXISTS sync (id INTEGER PRIMARY KEY AUTOINCREMENT,uuid TEXT NOT NULL,entity_uuid TEXT NOT NULL,name TEXT NOT NULL,body TEXT NOT NULL,is_sync NUMERIC NOT NULL,updated_by INTEGER,updated_at INTEGER)"),
            QStringLiteral(" CREATE TABLE IF NOT EXISTS http_sync ( id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT NOT NULL, entity_uuid TEXT NOT NULL, name TEXT NOT NULL, body TEXT NOT NULL, is_sync NUMERIC NOT NULL, updated_by INTEGER, updated_at INTEGER );"),
        },
        name());
}

bool CumulativeMigration::down(const QSqlDatabase &db)
{
    return execStatements(db,
        {
            QStringLiteral("DROP TABLE IF EXISTS migrations"),
            QStringLiteral("DROP TABLE IF EXISTS sync"),
            QStringLiteral("DROP TABLE IF EXISTS http_sync"),
        },
        name());
}
