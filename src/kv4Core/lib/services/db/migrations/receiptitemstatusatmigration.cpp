/*
 * Creates the table of receipt item status times and drops it with its rows on the way back.
 */
#include "receiptitemstatusatmigration.h"

#include "migrationsql.h"

bool ReceiptItemStatusAtMigration::up(const QSqlDatabase &db)
{
    // Either status time may be NULL, but created_at and updated_at must be given on insert. A
    // repeated uuid replaces the row; receipt_item_uuid is not unique, so one item may have
    // several rows.
    return migrateUp(db, KV_MIGRATION_LOG(ReceiptItemStatusAtMigration, name()),
                     {
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS receipt_item_status_at (id INTEGER, uuid TEXT,receipt_item_uuid TEXT, preparing_at INTEGER,ready_at INTEGER,created_by INTEGER,created_at INTEGER NOT NULL,updated_at INTEGER NOT NULL,deleted_at INTEGER, UNIQUE ("uuid") ON CONFLICT REPLACE))sql"),
                     });
}

bool ReceiptItemStatusAtMigration::down(const QSqlDatabase &db)
{
    return migrateDown(db, KV_MIGRATION_LOG(ReceiptItemStatusAtMigration, name()),
                       {
                           QStringLiteral("DROP TABLE IF EXISTS receipt_item_status_at"),
                       });
}
