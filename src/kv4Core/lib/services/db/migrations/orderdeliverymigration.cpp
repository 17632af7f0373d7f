/*
 * Adds storage for order delivery data and marks where each order came from, through SQL lists
 * handed to migrateUp and migrateDown. The table name `order` is an SQL keyword, so it stays
 * quoted in each statement.
 */
#include "orderdeliverymigration.h"

#include "migrationsql.h"

bool OrderDeliveryMigration::up(const QSqlDatabase &db)
{
    // Orders already stored read 'local' and 'self' from the new columns' defaults. Inserting a
    // delivery whose uuid is already present replaces the stored row instead of failing.
    return migrateUp(db, KV_MIGRATION_LOG(OrderDeliveryMigration, name()),
                     {
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS order_delivery (id INTEGER,uuid TEXT,order_uuid TEXT,arrivement_date INTEGER,change INTEGER,additional_phone_numbers TEXT,client_name TEXT,phone_number TEXT,pickup_code TEXT,real_phone_number TEXT,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral("ALTER TABLE `order` ADD COLUMN source TEXT DEFAULT 'local';"),
                         QStringLiteral("ALTER TABLE `order` ADD COLUMN source_type TEXT DEFAULT 'self';"),
                     });
}

bool OrderDeliveryMigration::down(const QSqlDatabase &db)
{
    // Dropping the table discards its delivery rows.
    return migrateDown(db, KV_MIGRATION_LOG(OrderDeliveryMigration, name()),
                       {
                           QStringLiteral("DROP TABLE IF EXISTS order_delivery"),
                           QStringLiteral("ALTER TABLE `order` DROP COLUMN source"),
                           QStringLiteral("ALTER TABLE `order` DROP COLUMN source_type"),
                       });
}
