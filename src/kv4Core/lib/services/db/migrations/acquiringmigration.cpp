#include "acquiringmigration.h"

#include "migrationsql.h"

bool AcquiringMigration::up(const QSqlDatabase &db)
{
    return migrateUp(db, KV_MIGRATION_LOG(AcquiringMigration, name()),
                     {
                         QStringLiteral(" ALTER TABLE acquiring  ADD COLUMN legal_entity_id INTEGER;"),
                     });
}

bool AcquiringMigration::down(const QSqlDatabase &db)
{
    return migrateDown(db, KV_MIGRATION_LOG(AcquiringMigration, name()),
                       {
                           QStringLiteral("ALTER TABLE acquiring DROP COLUMN legal_entity_id"),
                       });
}
