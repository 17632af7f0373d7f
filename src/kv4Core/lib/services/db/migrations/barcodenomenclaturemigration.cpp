#include "barcodenomenclaturemigration.h"

#include "migrationsql.h"

bool BarcodeNomenclatureMigration::up(const QSqlDatabase &db)
{
    return migrateUp(db, KV_MIGRATION_LOG(BarcodeNomenclatureMigration, name()),
                     {
                         {QStringLiteral("DROP TABLE IF EXISTS barcode"), MigrationStatement::Ignored},
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS barcode (id INTEGER,menu_id INTEGER,nomenclature_id INTEGER,barcode TEXT NOT NULL,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(" UPDATE config SET value = 0 WHERE key = 'last_update'"),
                     });
}

bool BarcodeNomenclatureMigration::down(const QSqlDatabase &db)
{
    return migrateDown(db, KV_MIGRATION_LOG(BarcodeNomenclatureMigration, name()), {});
}
