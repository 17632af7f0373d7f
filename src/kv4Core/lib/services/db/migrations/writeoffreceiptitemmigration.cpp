/*
 * Adds is_writeoff to receipt_item and drops it in down. The default of 0 also applies to items
 * already stored, so they read as not written off rather than NULL.
 */
#include "writeoffreceiptitemmigration.h"

#include "migrationsql.h"

bool WriteOffReceiptItemMigration::up(const QSqlDatabase &db)
{
    return migrateUp(db, KV_MIGRATION_LOG(WriteOffReceiptItemMigration, name()),
                     {
                         QStringLiteral("ALTER TABLE receipt_item ADD COLUMN is_writeoff BOOLEAN DEFAULT 0;"),
                     });
}

bool WriteOffReceiptItemMigration::down(const QSqlDatabase &db)
{
    return migrateDown(db, KV_MIGRATION_LOG(WriteOffReceiptItemMigration, name()),
                       {
                           QStringLiteral("ALTER TABLE receipt_item DROP COLUMN is_writeoff"),
                       });
}
