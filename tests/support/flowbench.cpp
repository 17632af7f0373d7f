#include "flowbench.h"

#include "appcore/appcore.h"
#include "futurewait.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "shared/textexception.h"

#include <QTest>

FlowBench::FlowBench(const QList<ConfigTable::Row> &config) : m_app(std::make_unique<TestAppCore>(config))
{
    QObject::connect(&env(), &AppEnv::tablesChanged, &env(),
                     [this](const QSet<QString> &tables) { tablesChanged << tables; });
    QObject::connect(&env(), &AppEnv::rowsChanged, &env(), [this](const QString &table, const QStringList &uuids) {
        rowsChanged << RowsChanged{table, uuids, tablesChanged.size()};
    });
    QObject::connect(&env().syncModel, &SyncModel::inserted, &env(),
                     [this](const QList<Sync> &rows) {
                         const QMutexLocker locker(&m_insertedLock);
                         inserted << rows;
                     },
                     Qt::DirectConnection);
}

FlowBench::~FlowBench()
{
    QThreadPool::globalInstance()->waitForDone();
    settle();
}

AppCore &FlowBench::core()
{
    return m_app->core();
}

AppEnv &FlowBench::env()
{
    return m_app->env();
}

FlowBench::Outcome FlowBench::dispatch(const QString &name, const QJsonObject &args)
{
    return await(start(name, args));
}

QFuture<FlowResult> FlowBench::start(const QString &name, const QJsonObject &args)
{
    return core().dispatch(name, args);
}

FlowBench::Outcome FlowBench::await(QFuture<FlowResult> future)
{
    Outcome outcome;
    try {
        awaitFuture(future);
        outcome.ok = true;
        outcome.values = future.result().values();
    } catch (const TextException &e) {
        outcome.message = e.text();
        outcome.description = e.description();
    }
    settle();
    return outcome;
}

void FlowBench::exec(const QString &sql, const QVariantList &binds)
{
    wait(AsyncSQLQuery::run([sql, binds] { AsyncSQLQuery::execSync(sql, false, binds); }));
}

QVariant FlowBench::scalar(const QString &sql, const QVariantList &binds)
{
    const QVariantList values = column(sql, binds);
    return values.isEmpty() ? QVariant() : values.first();
}

QVariantList FlowBench::column(const QString &sql, const QVariantList &binds)
{
    QFuture<QVariantList> future = AsyncSQLQuery::read(sql, binds, [](QSqlQuery &query) {
        QVariantList values;
        while (query.next())
            values << query.value(0);
        return values;
    });
    awaitFuture(future);
    return future.result();
}

QList<Sync> FlowBench::journal(const QString &entityUuid)
{
    QFuture<QList<Sync>> future =
        AsyncSQLQuery::read(QStringLiteral("SELECT * FROM sync WHERE entity_uuid = ? ORDER BY id"), {entityUuid},
                            [](QSqlQuery &query) { return Sync::readAll(query); });
    awaitFuture(future);
    return future.result();
}

int FlowBench::journalCount()
{
    return scalar(QStringLiteral("SELECT COUNT(*) FROM sync")).toInt();
}

void FlowBench::clearSeen()
{
    settle();
    tablesChanged.clear();
    rowsChanged.clear();
    inserted.clear();
}

void FlowBench::openShift(const QString &uuid)
{
    Shift shift;
    shift.setUuid(uuid);
    shift.type = QStringLiteral("general");
    shift.created_at = 1700000000;
    shift.updated_at = 1700000000;
    store(shift);
    env().generalShift.set(shift);
}

void FlowBench::closeShift(qint64 closedAt)
{
    Shift shift = env().generalShift.get();
    shift.closed_at = closedAt;
    shift.updated_at = closedAt;
    store(shift);
    env().generalShift.set(shift);
}

void FlowBench::settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void FlowBench::wait(QFuture<void> future)
{
    try {
        awaitFuture(future);
    } catch (const AppException &e) {
        QFAIL(qPrintable(QStringLiteral("fixture write failed: ") + e.text() + QLatin1Char(' ') + e.description()));
    }
}
