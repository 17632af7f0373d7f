/*
 * Adds an optional colour to the departments, which InitMigration creates without one. The up step
 * appends the column and the down step removes it again. Both hand their SQL to the shared
 * helpers, whose result becomes the result of the step.
 */
#include "departmentscolormigration.h"

#include "migrationsql.h"

bool DepartmentsColorMigration::up(const QSqlDatabase &db)
{
    // SQLite has no IF NOT EXISTS for ADD COLUMN, so the table must exist and must not have the
    // column yet. Existing departments read NULL as their colour.
    return migrateUp(db, KV_MIGRATION_LOG(DepartmentsColorMigration, name()),
                     {
                         QStringLiteral("ALTER TABLE department ADD COLUMN color TEXT;"),
                     });
}

bool DepartmentsColorMigration::down(const QSqlDatabase &db)
{
    // Dropping the column discards the stored colours; applying the step again brings back an
    // empty column.
    return migrateDown(db, KV_MIGRATION_LOG(DepartmentsColorMigration, name()),
                       {
                           QStringLiteral("ALTER TABLE department DROP COLUMN color"),
                       });
}
