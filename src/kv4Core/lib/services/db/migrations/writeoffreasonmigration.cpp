/*
 * Extends warehouse_writeoff_reason and swaps the free deleted_reason of receipt_item for a
 * reference by uuid. The reason table must already exist, so this step has to run after the one
 * that creates it.
 */
#include "writeoffreasonmigration.h"

#include "migrationsql.h"

bool WriteoffReasonMigration::up(const QSqlDatabase &db)
{
    // Defaults reach stored rows too: existing reasons become for_writeoff 1 and for_receipt_item
    // 0, with a NULL uuid. Dropping deleted_reason discards its contents; nothing here copies them
    // to the new column.
    return migrateUp(db, KV_MIGRATION_LOG(WriteoffReasonMigration, name()),
                     {
                         QStringLiteral("ALTER TABLE warehouse_writeoff_reason ADD COLUMN uuid TEXT;"),
                         QStringLiteral("ALTER TABLE warehouse_writeoff_reason ADD COLUMN for_writeoff BOOLEAN DEFAULT 1;"),
                         QStringLiteral("ALTER TABLE warehouse_writeoff_reason ADD COLUMN for_receipt_item BOOLEAN DEFAULT 0;"),
                         QStringLiteral("ALTER TABLE receipt_item ADD COLUMN warehouse_writeoff_reason_uuid TEXT DEFAULT NULL;"),
                         QStringLiteral("ALTER TABLE receipt_item DROP COLUMN deleted_reason;"),
                         QStringLiteral("UPDATE config SET value = 0 WHERE key = 'last_update'"),
                     });
}

bool WriteoffReasonMigration::down(const QSqlDatabase &db)
{
    // deleted_reason returns as an empty column, NULL in every item, since its earlier contents
    // were not kept.
    return migrateDown(db, KV_MIGRATION_LOG(WriteoffReasonMigration, name()),
                       {
                           QStringLiteral("ALTER TABLE warehouse_writeoff_reason DROP COLUMN uuid;"),
                           QStringLiteral("ALTER TABLE warehouse_writeoff_reason DROP COLUMN for_writeoff;"),
                           QStringLiteral("ALTER TABLE warehouse_writeoff_reason DROP COLUMN for_receipt_item;"),
                           QStringLiteral("ALTER TABLE receipt_item DROP COLUMN warehouse_writeoff_reason_uuid;"),
                           QStringLiteral("ALTER TABLE receipt_item ADD COLUMN deleted_reason TEXT;"),
                       });
}
