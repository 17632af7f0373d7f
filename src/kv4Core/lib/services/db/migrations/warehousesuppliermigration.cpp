/*
 * Creates the supplier table and sets the stored last_update to 0; down drops the table with its
 * rows.
 */
#include "warehousesuppliermigration.h"

#include "migrationsql.h"

bool WarehouseSupplierMigration::up(const QSqlDatabase &db)
{
    // A supplier inserted with a uuid already present replaces the whole earlier row, so an insert
    // must carry every column worth keeping. Rows with a NULL uuid do not replace one another.
    return migrateUp(db, KV_MIGRATION_LOG(WarehouseSupplierMigration, name()),
                     {
                         QStringLiteral(R"sql( CREATE TABLE IF NOT EXISTS supplier ( id INTEGER, uuid TEXT, name TEXT, balance NUMERIC, phone TEXT, inn TEXT, kpp TEXT, parent_id INTEGER, type TEXT, reverse_name TEXT, email TEXT, firstname TEXT, lastname TEXT, patronymic TEXT, legal_address TEXT, post_address TEXT, created_by INTEGER, created_at INTEGER, updated_at INTEGER, deleted_at INTEGER, UNIQUE ("uuid" ASC) ON CONFLICT REPLACE );)sql"),
                         QStringLiteral("UPDATE config SET value = 0 WHERE key = 'last_update'"),
                     });
}

bool WarehouseSupplierMigration::down(const QSqlDatabase &db)
{
    return migrateDown(db, KV_MIGRATION_LOG(WarehouseSupplierMigration, name()),
                       {
                           QStringLiteral("DROP TABLE IF EXISTS supplier"),
                       });
}
