#include "migrationsql.h"

#include "shared/logmessage.h"

#include <QSqlError>
#include <QSqlQuery>

bool execStatements(const QSqlDatabase &db, const QStringList &statements, const QString &migration)
{
    for (const QString &statement : statements) {
        QSqlQuery query(db);
        if (!query.exec(statement)) {
            KV_LOG(LogWarning, "execStatements",
                   "[DB] op=migration status=error name=" << migration << " err="
                                                          << query.lastError().text().trimmed()
                                                          << " sql=" << statement.left(120));
            return false;
        }
    }
    return true;
}
