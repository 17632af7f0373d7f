#include "configtable.h"

#include "testdatabase.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

const QString CreateSql = QStringLiteral("CREATE TABLE IF NOT EXISTS config (key TEXT PRIMARY KEY,value TEXT NOT NULL,"
                                         "updated_at INTEGER,UNIQUE (\"key\" ASC) ON CONFLICT REPLACE)");

void create(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(CreateSql))
        qWarning() << "config table:" << query.lastError().text();
}

void insert(const QSqlDatabase &db, const QString &key, const QString &value)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO config (key, value, updated_at) VALUES (?, ?, 0)"));
    query.addBindValue(key);
    query.addBindValue(value);
    if (!query.exec())
        qWarning() << "config row:" << query.lastError().text();
}

} // namespace

namespace ConfigTable {

void put(TestDatabase &db, const QString &key, const QString &value)
{
    insert(db.service().database(), key, value);
}

void prepareFile(const QString &dbPath, const QList<Row> &rows)
{
    const QString name = QStringLiteral("config-table-preparation");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(dbPath);
        db.open();
        create(db);
        for (const Row &row : rows)
            insert(db, row.first, row.second);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace ConfigTable
