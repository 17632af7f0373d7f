#include "initlogmigration.h"

#include <QSqlQuery>
#include <QStringList>

namespace {

bool runAll(const QSqlDatabase &db, const QStringList &statements)
{
    QSqlQuery query(db);
    for (const QString &sql : statements)
        if (!query.exec(sql))
            return false;
    return true;
}

} // namespace

bool InitLogMigration::up(const QSqlDatabase &db)
{
    return runAll(db, {
                          QStringLiteral("CREATE TABLE IF NOT EXISTS migrations (id INTEGER PRIMARY KEY "
                                         "AUTOINCREMENT, name TEXT NOT NULL)"),
                          QStringLiteral("CREATE TABLE IF NOT EXISTS logs (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                         "level INTEGER NOT NULL, file TEXT, line INTEGER, function TEXT, "
                                         "message TEXT NOT NULL, created_at INTEGER NOT NULL, "
                                         "is_sync INTEGER NOT NULL DEFAULT 0)"),
                      });
}

bool InitLogMigration::down(const QSqlDatabase &db)
{
    return runAll(db, {QStringLiteral("DROP TABLE IF EXISTS logs"), QStringLiteral("DROP TABLE IF EXISTS migrations")});
}
