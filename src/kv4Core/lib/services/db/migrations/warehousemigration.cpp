/*
 * Creates the stock tables and the http_sync journal, sets the stored last_update to 0 and adds a
 * price column to nomenclature. Both directions are plain statement lists handed to the shared
 * helpers.
 */
#include "warehousemigration.h"

#include "migrationsql.h"

bool WarehouseMigration::up(const QSqlDatabase &db)
{
    // ON CONFLICT REPLACE makes a plain INSERT overwrite: adding a warehouse whose uuid is already
    // stored deletes the old row and keeps the new one, with NULL in columns the insert left out
    // and no default. The key is uuid for warehouse and nomenclature_category, and id for the
    // other tables with this clause. NULL keys never conflict, so rows without a key accumulate.
    // In those tables id is an ordinary column the writer must supply; only http_sync numbers its
    // own rows, and AUTOINCREMENT keeps it from reusing an id.
    return migrateUp(db, KV_MIGRATION_LOG(WarehouseMigration, name()),
                     {
                         QStringLiteral(R"sql( CREATE TABLE IF NOT EXISTS warehouse ( id INTEGER, uuid TEXT, point_id INTEGER, is_active BOOLEAN, name TEXT, address TEXT, created_by INTEGER, created_at INTEGER, updated_at INTEGER, deleted_at INTEGER, UNIQUE ("uuid" ASC) ON CONFLICT REPLACE );)sql"),
                         QStringLiteral(R"sql( CREATE TABLE IF NOT EXISTS warehouse_remaining ( id INTEGER, warehouse_id INTEGER, nomenclature_id INTEGER, recipe_id INTEGER, quantity NUMERIC, price NUMERIC, amount NUMERIC, critical_quantity NUMERIC, reserved_quantity NUMERIC, created_at INTEGER, updated_at INTEGER, UNIQUE ("id" ASC) ON CONFLICT REPLACE );)sql"),
                         QStringLiteral(R"sql( CREATE TABLE IF NOT EXISTS warehouse_writeoff_reason ( id INTEGER, name TEXT, created_by INTEGER, created_at INTEGER, updated_at INTEGER, deleted_at INTEGER, UNIQUE ("id" ASC) ON CONFLICT REPLACE );)sql"),
                         QStringLiteral(" CREATE TABLE IF NOT EXISTS http_sync ( id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT NOT NULL, entity_uuid TEXT NOT NULL, name TEXT NOT NULL, body TEXT NOT NULL, is_sync NUMERIC NOT NULL, updated_by INTEGER, updated_at INTEGER );"),
                         QStringLiteral(R"sql( CREATE TABLE IF NOT EXISTS nomenclature_category ( id INTEGER, uuid TEXT, parent_id TEXT, name TEXT, image TEXT, created_at INTEGER, updated_at INTEGER, deleted_at INTEGER, UNIQUE ("uuid" ASC) ON CONFLICT REPLACE );)sql"),
                         QStringLiteral(R"sql( CREATE TABLE IF NOT EXISTS nomenclature_packaging ( id INTEGER, nomenclature_id INTEGER, name TEXT, multiplier NUMERIC, created_by INTEGER, created_at INTEGER, updated_at INTEGER, deleted_at INTEGER, UNIQUE ("id" ASC) ON CONFLICT REPLACE );)sql"),
                         QStringLiteral("UPDATE config SET value = 0 WHERE key = 'last_update'"),
                         QStringLiteral("ALTER TABLE nomenclature ADD COLUMN base_price INTEGER;"),
                     });
}

bool WarehouseMigration::down(const QSqlDatabase &db)
{
    // Each drop takes the table's rows, indexes and triggers with it, journal rows in http_sync
    // included.
    return migrateDown(db, KV_MIGRATION_LOG(WarehouseMigration, name()),
                       {
                           QStringLiteral("DROP TABLE IF EXISTS warehouse"),
                           QStringLiteral("DROP TABLE IF EXISTS warehouse_remaining"),
                           QStringLiteral("DROP TABLE IF EXISTS warehouse_writeoff_reason"),
                           QStringLiteral("DROP TABLE IF EXISTS nomenclature_category"),
                           QStringLiteral("DROP TABLE IF EXISTS nomenclature_packaging"),
                           QStringLiteral("DROP TABLE IF EXISTS http_sync"),
                       });
}
