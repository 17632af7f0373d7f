/*
 * Swaps legal_entity_id for legal_entity_uuid in menu and receipt, and sets last_update in config
 * back to 0 on the way up.
 */
#include "legalentityuuidmenumigration.h"

#include "migrationsql.h"

bool LegalEntityUuidMenuMigration::up(const QSqlDatabase &db)
{
    // Nothing translates ids to uuids: the new columns start as NULL and the old ids are lost with
    // their columns. If config has no last_update row, the UPDATE matches nothing and still
    // succeeds.
    return migrateUp(db, KV_MIGRATION_LOG(LegalEntityUuidMenuMigration, name()),
                     {
                         QStringLiteral("ALTER TABLE `menu` ADD COLUMN legal_entity_uuid TEXT;"),
                         QStringLiteral("ALTER TABLE `menu` DROP COLUMN legal_entity_id;"),
                         QStringLiteral("ALTER TABLE `receipt` ADD COLUMN legal_entity_uuid TEXT;"),
                         QStringLiteral("ALTER TABLE `receipt` DROP COLUMN legal_entity_id;"),
                         QStringLiteral("UPDATE config SET value = 0 WHERE key = 'last_update'"),
                     });
}

bool LegalEntityUuidMenuMigration::down(const QSqlDatabase &db)
{
    // The id columns come back empty, and last_update keeps its current value.
    return migrateDown(db, KV_MIGRATION_LOG(LegalEntityUuidMenuMigration, name()),
                       {
                           QStringLiteral("ALTER TABLE `menu` DROP COLUMN legal_entity_uuid"),
                           QStringLiteral("ALTER TABLE `receipt` DROP COLUMN legal_entity_uuid"),
                           QStringLiteral("ALTER TABLE `menu` ADD COLUMN legal_entity_id"),
                           QStringLiteral("ALTER TABLE `receipt` ADD COLUMN legal_entity_id"),
                       });
}
