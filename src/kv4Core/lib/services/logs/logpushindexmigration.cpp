#include "logpushindexmigration.h"

#include <QSqlQuery>

bool LogPushIndexMigration::up(const QSqlDatabase &db)
{
    return QSqlQuery(db).exec(QStringLiteral("CREATE INDEX IF NOT EXISTS logs_unsent ON logs (is_sync, level, id)"));
}

bool LogPushIndexMigration::down(const QSqlDatabase &db)
{
    return QSqlQuery(db).exec(QStringLiteral("DROP INDEX IF EXISTS logs_unsent"));
}
