/*
 * Creates the docs_in_box table, whose rows tie a document body and its answer to a receipt and a
 * receipt item, and adds an EGAIS status and description to the receipt items. The receipt_item
 * table must exist before the step runs, since it is altered and not created here.
 */
#include "dxbxmigration.h"

#include "migrationsql.h"

bool DxbxMigration::up(const QSqlDatabase &db)
{
    // The CREATE can be repeated, but the two ALTER statements fail once their columns exist. An
    // insert with a known uuid replaces the whole document row, so columns left out of it, such as
    // answer or status, become NULL instead of keeping their old values.
    return migrateUp(db, KV_MIGRATION_LOG(DxbxMigration, name()),
                     {
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS docs_in_box (uuid TEXT PRIMARY KEY,operation TEXT,receipt_uuid TEXT,body TEXT,legal_entity_id INTEGER,nomenclature_id INTEGER,dxbx_item_uuid TEXT,receipt_item_uuid TEXT,receipt_identity_uuid TEXT,is_send BOOLEAN,answer TEXT,status TEXT,created_at TEXT,updated_at TEXT,deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(" ALTER TABLE receipt_item ADD COLUMN egais_status TEXT; "),
                         QStringLiteral(" ALTER TABLE receipt_item ADD COLUMN egais_description TEXT;"),
                     });
}

bool DxbxMigration::down(const QSqlDatabase &db)
{
    // Dropping the table discards the stored documents together with their answers.
    return migrateDown(db, KV_MIGRATION_LOG(DxbxMigration, name()),
                       {
                           QStringLiteral("DROP TABLE IF EXISTS docs_in_box"),
                       });
}
