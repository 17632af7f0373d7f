/*
 * Checks which database connection a thread is given, and that it reaches the right file. Each
 * test builds a TestDatabase, whose path the registry's main settings then report, and compares
 * what the main thread or a pool thread gets from the registry. Pool threads run look(), which
 * copies the connection's properties into a Seen, so the checks happen on the test thread while
 * the connection stays on its own. A marker row written by mark() shows which file a query really
 * reads. The last test checks that one network access manager is shared across threads.
 */
#include "futurewait.h"
#include "scopedtasks.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include "shared/threadconnectionregistry.h"

#include <QSemaphore>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The address of the current QThread object as a decimal number. It tells living threads apart,
// but an address can come back once its thread object is deleted.
QString threadTag()
{
    return QString::number(reinterpret_cast<quintptr>(QThread::currentThread()));
}

struct Seen
{
    QString expectedName;
    QString name;
    QString secondName;
    QString databaseName;
    QString hostName;
    QString options;
    bool open = false;
    QString marker;
};

// What the calling thread's point connection looks like, and the marker row of
// the database it reaches.
Seen look()
{
    ThreadConnectionRegistry *registry = ThreadConnectionRegistry::instance();
    Seen seen;
    seen.expectedName = threadTag();
    const QSqlDatabase db = registry->database();
    seen.name = db.connectionName();
    // Asked for a second time on the same thread, so the tests can tell a kept connection from a
    // new one.
    seen.secondName = registry->database().connectionName();
    seen.databaseName = db.databaseName();
    seen.hostName = db.hostName();
    seen.options = db.connectOptions();
    seen.open = db.isOpen();
    QSqlQuery query(db);
    // If the table is missing or empty, marker stays empty and the comparison in the test fails.
    if (query.exec(QStringLiteral("SELECT v FROM marker")) && query.next())
        seen.marker = query.value(0).toString();
    return seen;
}

// Call it once per database: the table is created without IF NOT EXISTS.
void mark(TestDatabase &db, const QString &value)
{
    db.scalar(QStringLiteral("CREATE TABLE marker (v TEXT)"));
    db.scalar(QStringLiteral("INSERT INTO marker VALUES (?)"), {value});
}

} // namespace

class TestThreadConnectionRegistry : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { QThreadPool::globalInstance()->waitForDone(); }

    void mainThreadUsesDefaultConnection()
    {
        TestDatabase db;
        ThreadConnectionRegistry *registry = ThreadConnectionRegistry::instance();
        QVERIFY(ThreadConnectionRegistry::isMainThread());
        QCOMPARE(registry->database().connectionName(), QLatin1String(QSqlDatabase::defaultConnection));
        QCOMPARE(registry->database().databaseName(), db.path());
        QCOMPARE(registry->mainSettings().databaseName, db.path());
        QCOMPARE(registry->mainSettings().hostName, QStringLiteral("korvantis"));

        // The logs database has a "log-" connection of its own, also here.
        const QString logName = registry->logDatabase().connectionName();
        QCOMPARE(logName, QStringLiteral("log-") + threadTag());
        QCOMPARE(registry->logDatabase().connectionName(), logName);
    }

    // Two pool threads at the same time: two connections, each named after its
    // thread, both on the point database, each kept for the thread.
    void eachThreadHasItsOwnConnection()
    {
        TestDatabase db;
        mark(db, QStringLiteral("first"));
        QSemaphore arrived, go;
        // The callback can free both tasks, since each takes one permit of go.
        ScopedTasks tasks([&go] { go.release(2); });
        auto task = [&] {
            arrived.release();
            go.acquire();
            return look();
        };
        QFuture<Seen> a = tasks.run(task);
        QFuture<Seen> b = tasks.run(task);
        // Neither task can finish before this returns, because go has no permits yet; one thread
        // therefore cannot serve both in turn.
        arrived.acquire(2); // both are running, so on two threads
        go.release(2);
        for (const Seen &seen : {a.result(), b.result()}) {
            QCOMPARE(seen.name, seen.expectedName);
            QCOMPARE(seen.secondName, seen.name);
            QCOMPARE(seen.databaseName, db.path());
            QCOMPARE(seen.hostName, QStringLiteral("korvantis"));
            QCOMPARE(seen.options, QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
            QVERIFY(seen.open);
            QCOMPARE(seen.marker, QStringLiteral("first"));
            QVERIFY(QSqlDatabase::contains(seen.name));
        }
        QVERIFY(a.result().name != b.result().name);
    }

    // When the point database is opened at another path, a thread's connection
    // follows it under the same name.
    void threadFollowsNewMainDatabase()
    {
        QThreadPool pool;
        pool.setMaxThreadCount(1);
        // One thread that never expires serves both looks. A replacement thread could have another
        // address, and so another connection name.
        pool.setExpiryTimeout(-1);
        Seen before;
        {
            // The block destroys the first database before the second is built; only the copied
            // strings in before outlive it.
            TestDatabase first;
            mark(first, QStringLiteral("first"));
            before = runOnPool(&pool, look);
            QCOMPARE(before.databaseName, first.path());
            QCOMPARE(before.marker, QStringLiteral("first"));
        }
        TestDatabase second;
        mark(second, QStringLiteral("second"));
        const Seen after = runOnPool(&pool, look);
        QCOMPARE(after.name, before.name);
        QCOMPARE(after.databaseName, second.path());
        QVERIFY(after.open);
        QCOMPARE(after.marker, QStringLiteral("second"));
    }

    void oneNetworkAccessManager()
    {
        QNetworkAccessManager *manager = sharedNetworkAccessManager();
        QVERIFY(manager);
        // Only the pointers are compared; the manager is not used on the pool thread.
        QCOMPARE(runOnPool(sharedNetworkAccessManager), manager);
    }
};

KV_TEST_GUILESS_MAIN(TestThreadConnectionRegistry)
#include "tst_threadconnectionregistry.moc"
