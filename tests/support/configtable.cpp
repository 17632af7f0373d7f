#include "configtable.h"

#include "testdatabase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace ConfigTable {

void ensure(TestDatabase &db)
{
    QSqlQuery query(db.service().database());
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS config (key TEXT PRIMARY KEY,value TEXT NOT NULL,"
                                   "updated_at INTEGER,UNIQUE (\"key\" ASC) ON CONFLICT REPLACE)")))
        qWarning() << "config table:" << query.lastError().text();
}

void put(TestDatabase &db, const QString &key, const QString &value)
{
    QSqlQuery query(db.service().database());
    query.prepare(QStringLiteral("INSERT INTO config (key, value, updated_at) VALUES (?, ?, 0)"));
    query.addBindValue(key);
    query.addBindValue(value);
    if (!query.exec())
        qWarning() << "config row:" << query.lastError().text();
}

} // namespace ConfigTable
