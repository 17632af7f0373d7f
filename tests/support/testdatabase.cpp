#include "testdatabase.h"

#include "shared/dbexception.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

TestDatabase::TestDatabase() : TestDatabase(createMigrations(), createCumulativeMigration()) {}

TestDatabase::TestDatabase(MigrationList migrations, std::unique_ptr<IMigration> cumulative)
{
    reopen(std::move(migrations), std::move(cumulative));
}

TestDatabase::~TestDatabase()
{
    m_service.reset();
}

DBService &TestDatabase::reopen(MigrationList migrations, std::unique_ptr<IMigration> cumulative)
{
    m_service.reset();
    m_service = std::make_unique<DBService>(path(), std::move(migrations), std::move(cumulative));
    return *m_service;
}

void TestDatabase::migrate()
{
    try {
        m_service->run();
    } catch (const AppException &e) {
        QFAIL(qPrintable(QStringLiteral("migration failed: ") + e.text()));
    }
}

QVariant TestDatabase::scalar(const QString &sql, const QVariantList &binds) const
{
    QSqlQuery query(m_service->database());
    if (!query.prepare(sql)) {
        qWarning() << "prepare failed" << query.lastError().text() << sql;
        return {};
    }
    for (const QVariant &value : binds)
        query.addBindValue(value);
    if (!query.exec()) {
        qWarning() << "exec failed" << query.lastError().text() << sql;
        return {};
    }
    return query.next() ? query.value(0) : QVariant();
}
