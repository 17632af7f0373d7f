/*
 * Adds a text scale_name and an integer scale_value to nomenclature through migrateUp, and drops
 * both through migrateDown.
 */
#include "nomenclaturescalemigration.h"

#include "migrationsql.h"

bool NomenclatureScaleMigration::up(const QSqlDatabase &db)
{
    // Both columns are nullable, so existing rows hold NULL. If the second statement fails, the
    // step returns false with scale_name already added.
    return migrateUp(db, KV_MIGRATION_LOG(NomenclatureScaleMigration, name()),
                     {
                         QStringLiteral("ALTER TABLE nomenclature ADD COLUMN scale_name TEXT"),
                         QStringLiteral("ALTER TABLE nomenclature ADD COLUMN scale_value INTEGER"),
                     });
}

bool NomenclatureScaleMigration::down(const QSqlDatabase &db)
{
    return migrateDown(db, KV_MIGRATION_LOG(NomenclatureScaleMigration, name()),
                       {
                           QStringLiteral("ALTER TABLE nomenclature DROP COLUMN scale_name"),
                           QStringLiteral("ALTER TABLE nomenclature DROP COLUMN scale_value"),
                       });
}
