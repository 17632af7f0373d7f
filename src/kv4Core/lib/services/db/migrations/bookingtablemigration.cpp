#include "bookingtablemigration.h"

#include "migrationsql.h"

bool BookingTableMigration::up(const QSqlDatabase &db)
{
    return migrateUp(db, KV_MIGRATION_LOG(BookingTableMigration, name()),
                     {
                         {QStringLiteral(" ALTER TABLE 'table'  ADD COLUMN uuid TEXT;"), MigrationStatement::DecisiveMsg},
                         {QStringLiteral(" ALTER TABLE 'table'  ADD COLUMN hall_uuid TEXT;"), MigrationStatement::DecisiveMsg},
                         {QStringLiteral(" ALTER TABLE hall  ADD COLUMN uuid TEXT;"), MigrationStatement::DecisiveMsg},
                         {QStringLiteral("ALTER TABLE `table` DROP COLUMN hall_id;"), MigrationStatement::DecisiveMsg},
                         {QStringLiteral(" ALTER TABLE discount  ADD COLUMN schedule TEXT;"), MigrationStatement::DecisiveMsg},
                         {QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS `table_booking` (uuid TEXT NOT NULL,order_uuid TEXT,number_guests INTEGER,start_at TEXT,end_at TEXT,min_order_amount INTEGER,phone_number TEXT,name TEXT,comment TEXT,created_by INTEGER,created_at TEXT NOT NULL,updated_at TEXT NOT NULL,deleted_at TEXT,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"), MigrationStatement::DecisiveMsg},
                         {QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS `order_new` ( id INTEGER, uuid TEXT NOT NULL, shift_uuid TEXT, table_uuid TEXT, number TEXT, status TEXT DEFAULT 'created', source TEXT DEFAULT 'local', source_type TEXT DEFAULT 'self', is_closed INTEGER DEFAULT 0, is_shipped INTEGER DEFAULT 0, is_printed_predcheck INTEGER DEFAULT 0, is_delivery INTEGER DEFAULT 0, is_paid INTEGER DEFAULT 0, comment TEXT, client_uuid TEXT, number_guests INTEGER, discount_id INTEGER, discount_base_percent INTEGER, discount_base_sum INTEGER, created_by INTEGER, created_at INTEGER, closed_at INTEGER, updated_at INTEGER, deleted_at INTEGER, UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"), MigrationStatement::DecisiveMsg},
                         {QStringLiteral(" INSERT INTO `order_new` SELECT  id, uuid, shift_uuid, '' as table_uuid, number, status, source, source_type, is_closed, is_shipped, is_printed_predcheck, is_delivery, is_paid, comment, client_uuid, number_guests, discount_id, discount_base_percent, discount_base_sum, created_by, created_at, closed_at, updated_at, deleted_at FROM `order`;"), MigrationStatement::DecisiveMsg},
                         {QStringLiteral(" DROP TABLE `order`;"), MigrationStatement::DecisiveMsg},
                         {QStringLiteral(" ALTER TABLE `order_new` RENAME TO `order`;"), MigrationStatement::DecisiveMsg},
                         {QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS `table_booking_to_table` (uuid TEXT NOT NULL,table_booking_uuid TEXT,table_uuid TEXT,created_by INTEGER,created_at TEXT NOT NULL,updated_at TEXT NOT NULL,deleted_at TEXT,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"), MigrationStatement::DecisiveMsg},
                         {QStringLiteral("UPDATE config SET value = 0 WHERE key = 'last_update'"), MigrationStatement::DecisiveMsg},
                     });
}

bool BookingTableMigration::down(const QSqlDatabase &db)
{
    return migrateDown(db, KV_MIGRATION_LOG(BookingTableMigration, name()),
                       {
                           QStringLiteral("DROP TABLE IF EXISTS `table_booking`"),
                           QStringLiteral("DROP TABLE IF EXISTS `table_booking_to_table`"),
                           QStringLiteral("ALTER TABLE 'table' DROP COLUMN uuid"),
                           QStringLiteral("ALTER TABLE 'table' DROP COLUMN hall_uuid"),
                           QStringLiteral("ALTER TABLE hall DROP COLUMN uuid"),
                       });
}
