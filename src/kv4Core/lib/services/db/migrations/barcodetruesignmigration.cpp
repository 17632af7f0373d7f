#include "barcodetruesignmigration.h"

#include "migrationsql.h"

bool BarcodeTruesignMigration::up(const QSqlDatabase &db)
{
    return migrateUp(db, KV_MIGRATION_LOG(BarcodeTruesignMigration, name()),
                     {
                         QStringLiteral(" CREATE TABLE IF NOT EXISTS barcode_truesign_remain ( uuid TEXT NOT NULL,  legal_entity_uuid TEXT NOT NULL,  gtin TEXT,  remain_quantity NUMERIC,  remain_updated_at TEXT,  created_by INTEGER,  created_at TEXT NOT NULL,  updated_at TEXT NOT NULL,  UNIQUE(uuid) ON CONFLICT REPLACE )"),
                         QStringLiteral("ALTER TABLE `barcode` ADD COLUMN menu_uuid TEXT;"),
                         QStringLiteral("ALTER TABLE `barcode` ADD COLUMN nomenclature_uuid TEXT;"),
                         QStringLiteral("ALTER TABLE `barcode` ADD COLUMN comment TEXT;"),
                         QStringLiteral("ALTER TABLE `barcode` ADD COLUMN is_main BOOLEAN;"),
                         QStringLiteral("ALTER TABLE `barcode` ADD COLUMN from_truesign BOOLEAN;"),
                         QStringLiteral("ALTER TABLE `barcode` ADD COLUMN created_by INTEGER;"),
                         QStringLiteral("UPDATE config SET value = 0 WHERE key = 'last_update'"),
                     });
}

bool BarcodeTruesignMigration::down(const QSqlDatabase &db)
{
    return migrateDown(db, KV_MIGRATION_LOG(BarcodeTruesignMigration, name()),
                       {
                           QStringLiteral("DROP TABLE IF EXISTS barcode_truesign_remain"),
                           QStringLiteral("ALTER TABLE `barcode` DROP COLUMN menu_uuid"),
                           QStringLiteral("ALTER TABLE `barcode` DROP COLUMN nomenclature_uuid"),
                           QStringLiteral("ALTER TABLE `barcode` DROP COLUMN comment"),
                           QStringLiteral("ALTER TABLE `barcode` DROP COLUMN is_main"),
                           QStringLiteral("ALTER TABLE `barcode` DROP COLUMN from_truesign"),
                           QStringLiteral("ALTER TABLE `barcode` DROP COLUMN created_by"),
                       });
}
