/*
 * Rebuilds the receipt table with a nullable shift_uuid by filling a second table and giving it
 * the old name. The way back does not restore the former table definition.
 */
#include "receiptshiftuuidmigration.h"

#include "migrationsql.h"

bool ReceiptShiftUuidMigration::up(const QSqlDatabase &db)
{
    // The order is vital: the copy must be complete before `receipt` is dropped, and the drop must
    // free the name before the rename. The INSERT names no target columns, so values land by
    // position and the SELECT list must keep the column order of the CREATE. The four rebuild
    // statements carry DecisiveMsg; the config update does not.
    return migrateUp(db, KV_MIGRATION_LOG(ReceiptShiftUuidMigration, name()),
                     {
                         {QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS `receipt_new` ( id INTEGER, uuid TEXT NOT NULL, shift_uuid TEXT, order_uuid TEXT NOT NULL, legal_entity_uuid TEXT, taxation TEXT, type TEXT, is_fiscal INTEGER DEFAULT 0, is_printed INTEGER DEFAULT 0, is_paid INTEGER DEFAULT 0, waiting_correction INTEGER DEFAULT 0, total_amount INTEGER DEFAULT 0, reset_amount INTEGER DEFAULT 0, discount_id INTEGER, discount_amount INTEGER, discount_base_percent INTEGER, discount_base_sum INTEGER, created_by INTEGER, created_at INTEGER, closed_at INTEGER, updated_at INTEGER, deleted_at INTEGER, UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"), MigrationStatement::DecisiveMsg},
                         {QStringLiteral(" INSERT INTO `receipt_new` SELECT  id, uuid, shift_uuid, order_uuid, legal_entity_uuid, taxation, type, is_fiscal, is_printed, is_paid, waiting_correction, total_amount, reset_amount, discount_id, discount_amount, discount_base_percent, discount_base_sum, created_by, created_at, closed_at, updated_at, deleted_at FROM `receipt`;"), MigrationStatement::DecisiveMsg},
                         {QStringLiteral(" DROP TABLE `receipt`;"), MigrationStatement::DecisiveMsg},
                         {QStringLiteral(" ALTER TABLE `receipt_new` RENAME TO `receipt`;"), MigrationStatement::DecisiveMsg},
                         QStringLiteral("UPDATE config SET value = 0 WHERE key = 'last_update'"),
                     });
}

bool ReceiptShiftUuidMigration::down(const QSqlDatabase &db)
{
    // After a finished `up` the rename has already taken receipt_new away, so this drop finds
    // nothing and `receipt` stays as rebuilt.
    return migrateDown(db, KV_MIGRATION_LOG(ReceiptShiftUuidMigration, name()),
                       {
                           QStringLiteral("DROP TABLE IF EXISTS `receipt_new`"),
                       });
}
