#include "barcoderecipeuuidmigration.h"

#include "migrationsql.h"

bool BarcodeRecipeUuidMigration::up(const QSqlDatabase &db)
{
    return migrateUp(db, KV_MIGRATION_LOG(BarcodeRecipeUuidMigration, name()),
                     {
                         QStringLiteral("ALTER TABLE barcode ADD COLUMN recipe_uuid TEXT;"),
                         QStringLiteral("UPDATE config SET value = 0 WHERE key = 'last_update'"),
                     });
}

bool BarcodeRecipeUuidMigration::down(const QSqlDatabase &db)
{
    return migrateDown(db, KV_MIGRATION_LOG(BarcodeRecipeUuidMigration, name()),
                       {
                           QStringLiteral("ALTER TABLE barcode DROP COLUMN recipe_uuid"),
                       });
}
