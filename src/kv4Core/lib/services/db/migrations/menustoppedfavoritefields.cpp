/*
 * Adds to menu the columns for who set the favourite and stop flags and when, after looking up
 * which of them exist. up checks all columns first, then runs the collected statements on the same
 * query. down skips the lookup and tries to drop all four.
 */
#include "menustoppedfavoritefields.h"

#include "migrationsql.h"

namespace {

struct AddedColumn
{
    // The name looked up in menu; it must match the column that the statement adds.
    const char *column;
    QString statement;
};

} // namespace

// Adds only the columns the table lacks: a database may reach this step with a
// menu that already has them.
bool MenuStoppedFavoriteFields::up(const QSqlDatabase &db)
{
    // The tag is given explicitly because name() returns MenuFavoriteMigration, which would make
    // the log lines of the two steps look alike.
    const MigrationLog log = KV_MIGRATION_LOG(MenuStoppedFavoriteFields, QStringLiteral("MenuStoppedFavoriteFields"));
    const AddedColumn columns[] = {
        {"favorite_by", QStringLiteral("ALTER TABLE menu ADD COLUMN favorite_by INTEGER;")},
        {"favorite_at", QStringLiteral("ALTER TABLE menu ADD COLUMN favorite_at INTEGER;")},
        {"stopped_by", QStringLiteral("ALTER TABLE menu ADD COLUMN stopped_by INTEGER;")},
        {"stopped_at", QStringLiteral("ALTER TABLE menu ADD COLUMN stopped_at INTEGER;")},
    };
    log.step("up", "start");
    QSqlQuery query(db);
    // If menu has only stopped_at, three statements are collected; if it has all four columns, the
    // list stays empty and the step succeeds without changing the table.
    MigrationStatements missing;
    for (const AddedColumn &added : columns) {
        // A failed lookup also gives false, so the ALTER TABLE is then tried and its own error
        // ends the step.
        if (!hasColumn(query, QStringLiteral("menu"), QLatin1String(added.column)))
            missing << added.statement;
    }
    if (!execMigrationStatements(query, log, "up", missing))
        return false;
    log.step("up", "end");
    return true;
}

bool MenuStoppedFavoriteFields::down(const QSqlDatabase &db)
{
    return migrateDown(db, KV_MIGRATION_LOG(MenuStoppedFavoriteFields, QStringLiteral("MenuStoppedFavoriteFields")),
                       {
                           QStringLiteral("ALTER TABLE menu DROP COLUMN favorite_by"),
                           QStringLiteral("ALTER TABLE menu DROP COLUMN favorite_at"),
                           QStringLiteral("ALTER TABLE menu DROP COLUMN stopped_by"),
                           QStringLiteral("ALTER TABLE menu DROP COLUMN stopped_at"),
                       });
}
