/*
 * Creates the table of removal marks, one per table name and record uuid. The SQL sits in a static
 * method so that it can be run without an instance, and the up step wraps the same texts for the
 * helper.
 */
#include "hardremovalmarkmigration.h"

#include "migrationsql.h"

QStringList HardRemovalMarkMigration::createStatements()
{
    // The pair is the key, so one uuid may be marked under two names, but a second plain INSERT of
    // the same pair fails and must update or replace instead. WITHOUT ROWID stores the rows in the
    // key itself, which suits lookups by name and uuid. Because of IF NOT EXISTS, editing this
    // text does not alter a table that already exists.
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS removed_record (name TEXT NOT NULL, uuid TEXT NOT NULL, "
                       "removed_at INTEGER NOT NULL, PRIMARY KEY (name, uuid)) WITHOUT ROWID"),
    };
}

bool HardRemovalMarkMigration::up(const QSqlDatabase &db)
{
    MigrationStatements statements;
    // The texts are wrapped one by one, as the list holds MigrationStatement objects and not
    // strings.
    for (const QString &text : createStatements())
        statements << MigrationStatement(text);
    return migrateUp(db, KV_MIGRATION_LOG(HardRemovalMarkMigration, name()), statements);
}

bool HardRemovalMarkMigration::down(const QSqlDatabase &db)
{
    // The marks are lost with the table, so earlier removals are no longer known after it.
    return migrateDown(db, KV_MIGRATION_LOG(HardRemovalMarkMigration, name()),
                       {QStringLiteral("DROP TABLE IF EXISTS removed_record")});
}
