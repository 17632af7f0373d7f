/*
 * Adds tables for manual receipts and their items, plus a column each on payments and fiscal
 * records. Items and fiscal records refer to a manual receipt by receipt_manual_uuid; no foreign
 * key is declared, so deleting a receipt does not delete its items.
 */
#include "receiptsmanualmigration.h"

#include "migrationsql.h"

bool ReceiptsManualMigration::up(const QSqlDatabase &db)
{
    // Payments and fiscal records already stored read NULL in the new columns. The last statement
    // changes an existing last_update row and inserts none.
    return migrateUp(db, KV_MIGRATION_LOG(ReceiptsManualMigration, name()),
                     {
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS receipt_manual_item (id INTEGER,uuid TEXT,receipt_manual_uuid TEXT,nomenclature_uuid TEXT,name TEXT,price INTEGER,quantity INTEGER,total INTEGER,vat TEXT,created_by INTEGER,created_at TEXT,updated_at TEXT,deleted_at TEXT,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS receipt_manual (id INTEGER,uuid TEXT,shift_uuid TEXT,legal_entity_uuid TEXT,invoice_uuid TEXT,type TEXT,taxation TEXT,correction_type TEXT,correction_base_date TEXT,correction_base_number INTEGER,cash INTEGER,cashless INTEGER,other INTEGER,credit INTEGER,prepay INTEGER,total INTEGER,created_by INTEGER,created_at TEXT,updated_at TEXT,deleted_at TEXT,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral("ALTER TABLE `receipt_payment` ADD COLUMN slip_text TEXT;"),
                         QStringLiteral("ALTER TABLE `receipt_fiscal` ADD COLUMN receipt_manual_uuid TEXT;"),
                         QStringLiteral("UPDATE config SET value = 0 WHERE key = 'last_update'"),
                     });
}

bool ReceiptsManualMigration::down(const QSqlDatabase &db)
{
    // Just the two tables go: slip_text, receipt_manual_uuid and the changed last_update value
    // stay as they are.
    return migrateDown(db, KV_MIGRATION_LOG(ReceiptsManualMigration, name()),
                       {
                           QStringLiteral("DROP TABLE IF EXISTS receipt_manual_item"),
                           QStringLiteral("DROP TABLE IF EXISTS receipt_manual"),
                       });
}
