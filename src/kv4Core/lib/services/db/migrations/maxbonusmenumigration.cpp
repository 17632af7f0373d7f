/*
 * Gives menu a text colour and three REAL percentages through migrateUp, and takes them away again
 * through migrateDown.
 */
#include "maxbonusmenumigration.h"

#include "migrationsql.h"

bool MaxBonusMenuMigration::up(const QSqlDatabase &db)
{
    // Without a DEFAULT, existing menu rows read NULL here, which is not the same as a stored
    // limit of 0. A second run returns false at background_color, because SQLite rejects a
    // duplicate column name.
    return migrateUp(db, KV_MIGRATION_LOG(MaxBonusMenuMigration, name()),
                     {
                         QStringLiteral("ALTER TABLE menu ADD COLUMN background_color TEXT;"),
                         QStringLiteral("ALTER TABLE menu ADD COLUMN max_discount_percent REAL;"),
                         QStringLiteral("ALTER TABLE menu ADD COLUMN max_expense_bonus_percent REAL;"),
                         QStringLiteral("ALTER TABLE menu ADD COLUMN max_replenishment_bonus_percent REAL;"),
                     });
}

bool MaxBonusMenuMigration::down(const QSqlDatabase &db)
{
    // A column that is already absent does not keep the others from being dropped.
    return migrateDown(db, KV_MIGRATION_LOG(MaxBonusMenuMigration, name()),
                       {
                           QStringLiteral("ALTER TABLE menu DROP COLUMN background_color;"),
                           QStringLiteral("ALTER TABLE menu DROP COLUMN max_discount_percent;"),
                           QStringLiteral("ALTER TABLE menu DROP COLUMN max_expense_bonus_percent;"),
                           QStringLiteral("ALTER TABLE menu DROP COLUMN max_replenishment_bonus_percent;"),
                       });
}
