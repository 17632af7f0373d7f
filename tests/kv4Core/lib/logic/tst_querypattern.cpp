#include "futurewait.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include "logic/querypattern.h"
#include "shared/threadconnectionregistry.h"

#include <QSqlDriver>
#include <QTest>
#include <QThread>

namespace {

// An "entity" that notes whether it was filled on the thread that owns the
// connection its row came from (and not on the main thread).
struct ThreadProbe
{
    int x = 0;
    bool onOwnThread = false;

    void fromSqlQuery(const QSqlQuery &query)
    {
        x = query.value(0).toInt();
        onOwnThread = query.driver()->thread() == QThread::currentThread() && !ThreadConnectionRegistry::isMainThread();
    }
};

bool onOwnThread(const QSqlQuery &query)
{
    return query.driver()->thread() == QThread::currentThread() && !ThreadConnectionRegistry::isMainThread();
}

} // namespace

class TestQueryPattern : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        m_db->scalar(QStringLiteral("CREATE TABLE t (x INTEGER)"));
        m_db->scalar(QStringLiteral("INSERT INTO t (x) VALUES (1), (2)"));
    }
    void cleanup()
    {
        QThreadPool::globalInstance()->waitForDone();
        m_db.reset();
    }

    // Many small queries from the main thread at once: whether a statement
    // finishes before or after its caller goes on, its rows are converted on
    // the statement's own thread, by every form of the pattern.
    void rowsAreConvertedOnTheQueryThread()
    {
        const BoundSql all{QStringLiteral("SELECT x FROM t ORDER BY x"), {}};
        QList<QFuture<QList<ThreadProbe>>> lists;
        QList<QFuture<ThreadProbe>> singles;
        QList<QFuture<int>> firstRows;
        for (int i = 0; i < 1000; ++i) {
            lists << QueryPattern::list<ThreadProbe>(all);
            singles << QueryPattern::single<ThreadProbe>(all);
            firstRows << QueryPattern::firstRow<int>(all, -2, [](const QSqlQuery &query) {
                return onOwnThread(query) ? query.value(0).toInt() : -1;
            });
        }
        int wrong = 0;
        for (int i = 0; i < 1000; ++i) {
            const QList<ThreadProbe> rows = awaitFuture(lists.at(i));
            const ThreadProbe first = awaitFuture(singles.at(i));
            wrong += rows.size() == 2 && rows.at(0).onOwnThread && rows.at(1).onOwnThread && rows.at(1).x == 2 ? 0 : 1;
            wrong += first.onOwnThread && first.x == 1 ? 0 : 1;
            wrong += awaitFuture(firstRows.at(i)) == 1 ? 0 : 1;
        }
        QCOMPARE(wrong, 0);
    }

    // No row: the default entity and the caller's value for a missing row.
    void noRowGivesTheDefaults()
    {
        const BoundSql none{QStringLiteral("SELECT x FROM t WHERE x > ?"), {5}};
        QCOMPARE(awaitFuture(QueryPattern::single<ThreadProbe>(none)).x, 0);
        QVERIFY(awaitFuture(QueryPattern::list<ThreadProbe>(none)).isEmpty());
        QCOMPARE(awaitFuture(QueryPattern::intColumn(none, QStringLiteral("x"))), 0);
        QCOMPARE(awaitFuture(QueryPattern::textColumn(none, QStringLiteral("x"), QStringLiteral("none"))),
                 QStringLiteral("none"));
    }
};

KV_TEST_GUILESS_MAIN(TestQueryPattern)
#include "tst_querypattern.moc"
