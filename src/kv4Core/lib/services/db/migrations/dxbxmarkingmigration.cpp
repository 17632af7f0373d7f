/*
 * Creates and drops the table that holds marking items by id, with a name and a GTIN. It is a
 * self-contained step that touches no other table.
 */
#include "dxbxmarkingmigration.h"

#include "migrationsql.h"

bool DxbxMarkingMigration::up(const QSqlDatabase &db)
{
    // The conflict rule makes a plain INSERT act as an overwrite: storing id 'a' twice leaves one
    // row with the second name and gtin. The gtin is not unique, so several ids may share one.
    return migrateUp(db, KV_MIGRATION_LOG(DxbxMarkingMigration, name()),
                     {
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS docs_in_box_marking (id TEXT PRIMARY KEY,name TEXT,gtin TEXT,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                     });
}

bool DxbxMarkingMigration::down(const QSqlDatabase &db)
{
    // IF EXISTS lets the step succeed on a database where the table is already gone.
    return migrateDown(db, KV_MIGRATION_LOG(DxbxMarkingMigration, name()),
                       {
                           QStringLiteral("DROP TABLE IF EXISTS docs_in_box_marking"),
                       });
}
