#include "logcapture.h"
#include "futurewait.h"
#include "heldpool.h"
#include "scopedtasks.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "shared/dbexception.h"
#include "shared/textexception.h"

#include <QRegularExpression>
#include <QSemaphore>
#include <QSqlDriver>
#include <QSqlError>
#include <QTest>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

namespace {

quintptr currentThreadAddress()
{
    return reinterpret_cast<quintptr>(QThread::currentThread());
}

struct Failure
{
    QString text;
    QString description;
};

template <typename T>
Failure failureOf(QFuture<T> future)
{
    try {
        awaitFuture(future);
    } catch (const DBException &e) {
        return {e.text(), e.description()};
    }
    return {};
}

// Holds the write lock of the database file through a connection of its own.
class WriteLock
{
public:
    explicit WriteLock(const QString &path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name());
        db.setDatabaseName(path);
        db.open();
        QSqlQuery(db).exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    ~WriteLock()
    {
        release();
        QSqlDatabase::removeDatabase(name());
    }
    void release() { QSqlQuery(QSqlDatabase::database(name())).exec(QStringLiteral("ROLLBACK")); }

private:
    static QString name() { return QStringLiteral("write-lock"); }
};

} // namespace

class TestAsyncSqlQuery : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    QTemporaryDir m_logDir;

private Q_SLOTS:
    void initTestCase()
    {
        QSqlDatabase logs = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("logs-settings"));
        logs.setDatabaseName(m_logDir.filePath(QStringLiteral("logs.db")));
        ThreadConnectionRegistry::instance()->setLogDatabase(logs);
    }
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        m_db->scalar(QStringLiteral("CREATE TABLE t (x INTEGER)"));
    }
    void cleanup()
    {
        QThreadPool::globalInstance()->waitForDone();
        m_db.reset();
    }

    // From the main thread the statement has not run when exec returns; it runs
    // on a pool thread, on that thread's own connection.
    void mainThreadQueryRunsOnPool()
    {
        WriteLock lock(m_db->path());
        QFuture<QSqlQuery> insert = AsyncSQLQuery::exec(QStringLiteral("INSERT INTO t (x) VALUES (?)"), {7});
        QVERIFY(!insert.isFinished());
        QFuture<QStringList> where = insert.then([](QSqlQuery query) {
            return QStringList{QString::number(currentThreadAddress()),
                               ThreadConnectionRegistry::instance()->database().connectionName(),
                               QString::number(query.numRowsAffected())};
        });
        lock.release();
        const QStringList seen = awaitFuture(where);
        QVERIFY(seen.at(0) != QString::number(currentThreadAddress()));
        QCOMPARE(seen.at(1), seen.at(0));
        QCOMPARE(seen.at(2), QStringLiteral("1"));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT x FROM t")), QVariant(7));
    }

    // On a pool thread the statement runs before exec returns; a failure comes
    // back in a finished future, not as a throw, after exactly one record.
    void poolThreadQueryRunsAtOnce()
    {
        LogCapture log;
        struct Outcome
        {
            bool finished = false;
            qlonglong countAfter = -1;
            bool badFinished = false;
            Failure bad;
            QString thread;
        };
        const Outcome outcome = runOnPool([] {
            Outcome o;
            o.thread = QString::number(currentThreadAddress(), 16);
            QFuture<QSqlQuery> insert = AsyncSQLQuery::exec(QStringLiteral("INSERT INTO t (x) VALUES (?)"), {1});
            o.finished = insert.isFinished();
            QSqlQuery count = AsyncSQLQuery::execSync(QStringLiteral("SELECT count(*) FROM t"), false);
            o.countAfter = count.next() ? count.value(0).toLongLong() : -1;
            QFuture<QSqlQuery> bad = AsyncSQLQuery::exec(QStringLiteral("SELEC nothing"));
            o.badFinished = bad.isFinished();
            o.bad = failureOf(bad);
            return o;
        });
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.countAfter, 1);
        QVERIFY(outcome.badFinished);
        QCOMPARE(outcome.bad.text, QStringLiteral("Синтаксическая ошибка SQL"));
        QVERIFY2(outcome.bad.description.contains(QStringLiteral("syntax error")), qPrintable(outcome.bad.description));
        const QList<LogCapture::Record> records = log.records();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().level, int(LogWarning));
        QCOMPARE(records.first().function, QStringLiteral("`anonymous-namespace'::logSqlFailure"));
        QVERIFY2(records.first().message.startsWith(
                     QStringLiteral("[SQL] stage=exec isLog=false thread=\"%1\" isMain=false prepared=false errType=2 ")
                         .arg(outcome.thread)),
                 qPrintable(records.first().message));
    }

    // A failure issued on the main thread: the DBException arrives through the
    // future with the driver's text; the one record names the pool thread and
    // its connection, and cuts the SQL to 120 characters.
    void failureRecordFromMainThread()
    {
        LogCapture log;
        const QString sql = QStringLiteral("SELECT * FROM nope WHERE x IN (") + QString(300, QLatin1Char('1'))
                            + QStringLiteral(")");
        QString text, description;
        try {
            awaitFuture(AsyncSQLQuery::exec(sql));
        } catch (const DBException &e) {
            text = e.text();
            description = e.description();
        }
        QCOMPARE(text, QStringLiteral("Синтаксическая ошибка SQL"));
        QVERIFY2(description.contains(QStringLiteral("no such table: nope")), qPrintable(description));

        const QList<LogCapture::Record> records = log.records();
        QCOMPARE(records.size(), 1);
        const QString message = records.first().message;
        const QRegularExpressionMatch thread = QRegularExpression(QStringLiteral("thread=\"([0-9a-f]+)\"")).match(message);
        QVERIFY2(thread.hasMatch(), qPrintable(message));
        bool ok = false;
        const quintptr address = thread.captured(1).toULongLong(&ok, 16);
        QVERIFY(ok && address != currentThreadAddress());
        const QString expected =
            QStringLiteral("[SQL] stage=exec isLog=false thread=\"%1\" isMain=false prepared=false errType=2 "
                           "native=\"1\" dbText=\"no such table: nope\" drvText=\"Unable to execute statement\" "
                           "\"conn=%2 valid=1 open=1 driverOpen=0 lastErr=\\\"\\\"\" sql=\"%3\"")
                .arg(thread.captured(1), QString::number(address), sql.left(120));
        QCOMPARE(message, expected);
    }

    void selectWithoutRows()
    {
        QSqlQuery query = awaitFuture(AsyncSQLQuery::exec(QStringLiteral("SELECT x FROM t WHERE x = ?"), {99}));
        QVERIFY(query.isActive());
        QVERIFY(!query.next());
    }

    // The logs database is reached through the thread's "log-" connection.
    void logExecUsesLogConnection()
    {
        LogCapture log;
        const QString owner = runOnPool([] {
            AsyncSQLQuery::logExec(QStringLiteral("CREATE TABLE IF NOT EXISTS l (v TEXT)")).waitForFinished();
            AsyncSQLQuery::logExec(QStringLiteral("INSERT INTO l VALUES (?)"), {QStringLiteral("it's")}).waitForFinished();
            failureOf(AsyncSQLQuery::logExec(QStringLiteral("SELECT * FROM missing")));
            return QString::number(currentThreadAddress());
        });
        QCOMPARE(awaitFuture(AsyncSQLQuery::run([] {
                     QSqlQuery q = AsyncSQLQuery::execSync(QStringLiteral("SELECT v FROM l"), true);
                     return q.next() ? q.value(0).toString() : QString();
                 })),
                 QStringLiteral("it's"));
        QCOMPARE(log.records().size(), 1);
        QVERIFY2(log.records().first().message.contains(
                     QStringLiteral("isLog=true ")) &&
                     log.records().first().message.contains(QStringLiteral("conn=log-") + owner + QLatin1Char(' ')),
                 qPrintable(log.records().first().message));
        QVERIFY(!m_db->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'l'")).toBool());
    }

    // A main thread that blocks on the future never takes the work over, even
    // while every pool thread is busy: the statement still runs on the pool.
    void blockingWaitDoesNotRunWorkOnMainThread()
    {
        HeldPool held;
        QFuture<QString> where = AsyncSQLQuery::run([] {
            AsyncSQLQuery::execSync(QStringLiteral("SELECT count(*) FROM t"), false);
            return ThreadConnectionRegistry::instance()->database().connectionName();
        });
        ScopedTasks releaser;
        releaser.thread([&held] {
            QThread::msleep(100);
            held.release();
        });
        const QString connection = where.result();
        QVERIFY(connection != QLatin1String(QSqlDatabase::defaultConnection));
    }

    // Under a stream of small statements from the main thread, where many finish
    // before a continuation could be attached, every row is still read on the
    // thread that owns the statement's connection, never on the main thread; a
    // failing statement skips the reading and carries its exception.
    void readConvertsRowsOnTheQueryThread()
    {
        m_db->scalar(QStringLiteral("INSERT INTO t (x) VALUES (3)"));
        QList<QFuture<int>> reads;
        for (int i = 0; i < 2000; ++i) {
            reads << AsyncSQLQuery::read(QStringLiteral("SELECT x FROM t"), {}, [](QSqlQuery &query) {
                const bool own = query.driver()->thread() == QThread::currentThread()
                                 && !ThreadConnectionRegistry::isMainThread();
                return query.next() && own ? query.value(0).toInt() : -1;
            });
        }
        int offThread = 0;
        for (const QFuture<int> &read : std::as_const(reads))
            offThread += awaitFuture(read) == 3 ? 0 : 1;
        QCOMPARE(offThread, 0);

        LogCapture log;
        bool readerRan = false;
        QFuture<int> failing = AsyncSQLQuery::read(QStringLiteral("SELECT nothing FROM t"), {}, [&](QSqlQuery &) {
            readerRan = true;
            return 0;
        });
        QVERIFY(failsWith<DBException>(failing));
        QVERIFY(!readerRan);
    }

    // A chain built with readThen is in place before the pool can finish the
    // statement, so each continuation runs once however long the caller takes
    // to attach it. (Attached after read returns, a continuation on a statement
    // the pool has just finished can run twice in Qt 6.4 and crash.)
    void aChainBuiltBeforeTheWorkRunsOnce()
    {
        m_db->scalar(QStringLiteral("INSERT INTO t (x) VALUES (3)"));
        QAtomicInt runs;
        QAtomicInt wrong;
        const int rounds = 20000;
        QList<QFuture<void>> chains;
        for (int i = 0; i < rounds; ++i) {
            chains << AsyncSQLQuery::readThen(
                QStringLiteral("SELECT x FROM t"), {}, [](QSqlQuery &query) { return query.next() ? query.value(0).toInt() : -1; },
                [&, i](QFuture<int> read) {
                    for (volatile int spin = 0; spin < (i * 37) % 4000;)
                        spin = spin + 1;
                    return read.then([&](int x) {
                        runs.fetchAndAddRelaxed(1);
                        if (x != 3)
                            wrong.fetchAndAddRelaxed(1);
                    });
                });
            if (chains.size() == 64) {
                for (QFuture<void> &chain : chains)
                    chain.waitForFinished();
                chains.clear();
            }
        }
        for (QFuture<void> &chain : chains)
            chain.waitForFinished();
        QCOMPARE(runs.loadRelaxed(), rounds);
        QCOMPARE(wrong.loadRelaxed(), 0);
    }

    // Any piece of database work runs the same way, its exceptions carried.
    void runCarriesWorkAndExceptions()
    {
        QFuture<quintptr> where = AsyncSQLQuery::run([] { return currentThreadAddress(); });
        QVERIFY(awaitFuture(where) != currentThreadAddress());
        QFuture<void> failing = AsyncSQLQuery::run([] { throw TextException(QStringLiteral("m"), QStringLiteral("d")); });
        QString message;
        awaitFuture(failing.onFailed([&](const TextException &e) { message = e.text(); }));
        QCOMPARE(message, QStringLiteral("m"));

        const bool finishedAtOnce = runOnPool([] {
            QFuture<int> inner = AsyncSQLQuery::run([] { return 5; });
            QFuture<void> thrown = AsyncSQLQuery::run([] { throw TextException(QString(), QString()); });
            return inner.isFinished() && inner.result() == 5 && thrown.isFinished();
        });
        QVERIFY(finishedAtOnce);
    }
};

KV_TEST_GUILESS_MAIN(TestAsyncSqlQuery)
#include "tst_asyncsqlquery.moc"
