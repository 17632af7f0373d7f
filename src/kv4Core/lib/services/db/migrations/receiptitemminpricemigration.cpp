/*
 * Adds min_price to receipt items and removes it from the menu, with the reverse on the way back.
 */
#include "receiptitemminpricemigration.h"

#include "migrationsql.h"

bool ReceiptItemMinPriceMigration::up(const QSqlDatabase &db)
{
    // No values are copied: receipt items already stored read 0, and the menu's prices go with the
    // column.
    return migrateUp(db, KV_MIGRATION_LOG(ReceiptItemMinPriceMigration, name()),
                     {
                         QStringLiteral("ALTER TABLE receipt_item ADD COLUMN min_price INTEGER DEFAULT 0;"),
                         QStringLiteral("ALTER TABLE menu DROP COLUMN min_price;"),
                     });
}

bool ReceiptItemMinPriceMigration::down(const QSqlDatabase &db)
{
    // The menu column comes back with NULL in each row.
    return migrateDown(db, KV_MIGRATION_LOG(ReceiptItemMinPriceMigration, name()),
                       {
                           QStringLiteral("ALTER TABLE receipt_item DROP COLUMN min_price"),
                           QStringLiteral("ALTER TABLE menu ADD COLUMN min_price NUMERIC"),
                       });
}
