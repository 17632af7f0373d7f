#include "receiptitemnomenclatureuuid.h"

#include "migrationsql.h"

bool ReceiptItemNomenclatureUuid::up(const QSqlDatabase &db)
{
    return migrateUp(db, KV_MIGRATION_LOG(ReceiptItemNomenclatureUuid, name()),
                     {QStringLiteral("ALTER TABLE receipt_item ADD COLUMN nomenclature_uuid TEXT;")});
}

// The one `down` whose statement decides: a failure writes the error line and
// gives false.
bool ReceiptItemNomenclatureUuid::down(const QSqlDatabase &db)
{
    const MigrationLog log = KV_MIGRATION_LOG(ReceiptItemNomenclatureUuid, name());
    log.step("down", "start");
    QSqlQuery query(db);
    if (!execMigrationStatements(query, log, "down",
                                 {QStringLiteral("ALTER TABLE receipt_item DROP COLUMN nomenclature_uuid;")}))
        return false;
    log.step("down", "end");
    return true;
}
