#include "testdatabase.h"

#include "shared/dbexception.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

TestDatabase::TestDatabase() : TestDatabase(createMigrations(), createCumulativeMigration()) {}

TestDatabase::TestDatabase(MigrationList migrations, std::unique_ptr<IMigration> cumulative)
{
    reopen(std::move(migrations), std::move(cumulative));
}

TestDatabase::TestDatabase(const QString &original, MigrationList migrations,
                           std::unique_ptr<IMigration> cumulative)
{
    if (!QFile::copy(original, path()))
        QTest::qFail(qPrintable(QStringLiteral("cannot copy %1").arg(original)), __FILE__, __LINE__);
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

bool TestDatabase::checkpoint() const
{
    QSqlQuery query(m_service->database());
    // A busy checkpoint (first column 1) moved only part of the log.
    return query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) && query.next() && query.value(0).toInt() == 0;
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
