/*
 * Links a receipt item to a discount by uuid and to another receipt item through a parent uuid.
 * Both are plain TEXT columns added to receipt_item, after which the stored last_update value goes
 * back to 0.
 */
#include "discountparentitemmigration.h"

#include "migrationsql.h"

bool DiscountParentItemMigration::up(const QSqlDatabase &db)
{
    // Neither column is a declared foreign key, so SQLite does not check that the uuid it holds
    // exists; code that deletes the parent item has to care for the items pointing at it. Items
    // stored earlier read NULL in both.
    return migrateUp(db, KV_MIGRATION_LOG(DiscountParentItemMigration, name()),
                     {
                         QStringLiteral("ALTER TABLE receipt_item ADD COLUMN discount_parent_receipt_item_uuid TEXT"),
                         QStringLiteral("ALTER TABLE receipt_item ADD COLUMN discount_uuid TEXT"),
                         QStringLiteral(" UPDATE config SET value = 0 WHERE key = 'last_update'"),
                     });
}

bool DiscountParentItemMigration::down(const QSqlDatabase &db)
{
    // The links are lost with the columns, while last_update keeps whatever value it has at that
    // moment.
    return migrateDown(db, KV_MIGRATION_LOG(DiscountParentItemMigration, name()),
                       {
                           QStringLiteral("ALTER TABLE receipt_item DROP COLUMN discount_parent_receipt_item_uuid"),
                           QStringLiteral("ALTER TABLE receipt_item DROP COLUMN discount_uuid"),
                       });
}
