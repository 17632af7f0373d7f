#include "logcapture.h"
#include "futurewait.h"
#include "scopedtasks.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "shared/dbexception.h"
#include "shared/dbtuning/aftercommit.h"
#include "shared/dbtuning/dbtuning.h"
#include "shared/dbtuning/immediatetransaction.h"
#include "sourcescan.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

namespace {

QString journalMode(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    return query.exec(QStringLiteral("PRAGMA journal_mode")) && query.next() ? query.value(0).toString() : QString();
}

// A connection of the test's own, removed with the object.
class OwnConnection
{
public:
    OwnConnection(const QString &name, const QString &path, bool open) : m_name(name)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (open)
            db.open();
    }
    ~OwnConnection() { QSqlDatabase::removeDatabase(m_name); }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
};

// One writer's transaction: BEGIN IMMEDIATE, `rows` inserts, a pause while it
// holds the lock, commit. True when it committed; false when it failed
// (a DBException or a refused begin) and rolled back.
bool writeBatch(int writer, int batch, int rows)
{
    QSqlDatabase db = ThreadConnectionRegistry::instance()->database();
    if (DbTuning::beginImmediate(db).isValid())
        return false;
    try {
        for (int i = 0; i < rows; ++i)
            AsyncSQLQuery::execSync(QStringLiteral("INSERT INTO w (writer, batch, n) VALUES (?, ?, ?)"), false,
                                    {writer, batch, i});
        QThread::msleep(20);
    } catch (const DBException &) {
        db.rollback();
        return false;
    }
    return db.commit();
}

} // namespace

class TestDbTuning : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { QThreadPool::globalInstance()->waitForDone(); }

    void applyPragmas_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("open");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("message");
        QTest::newRow("closed") << "closed.db" << false << int(LogWarning)
                                << "[DB] op=applyPragmas status=skipped reason=notOpen conn=\"tuned\"";
        QTest::newRow("file") << "file.db" << true << int(LogInfo)
                              << "[DB] op=applyPragmas status=ok conn=\"tuned\" journalMode=\"wal\"";
        QTest::newRow("memory") << ":memory:" << true << int(LogInfo)
                                << "[DB] op=applyPragmas status=ok conn=\"tuned\" journalMode=\"memory\"";
    }
    void applyPragmas()
    {
        QFETCH(QString, file);
        QFETCH(bool, open);
        QFETCH(int, level);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = file.startsWith(QLatin1Char(':')) ? file : dir.filePath(file);
        OwnConnection connection(QStringLiteral("tuned"), path, open);
        LogCapture log;
        DbTuning::applyPragmas(connection.db());
        QCOMPARE(log.records().size(), 1);
        QCOMPARE(log.records().first().message, message);
        QCOMPARE(log.records().first().level, level);
        QCOMPARE(log.records().first().function, QStringLiteral("DbTuning::applyPragmas"));
        QCOMPARE(connection.db().isOpen(), open);
        if (open && !file.startsWith(QLatin1Char(':'))) {
            OwnConnection other(QStringLiteral("other"), path, true);
            QCOMPARE(journalMode(other.db()), QStringLiteral("wal"));
        }
    }

    void pointDatabaseIsInWal()
    {
        TestDatabase db;
        QCOMPARE(journalMode(db.service().database()), QStringLiteral("wal"));
    }

    // On the main thread nothing is opened: the connection stays in autocommit.
    void beginImmediateOnMainThreadIsNoOp()
    {
        TestDatabase db;
        LogCapture log;
        const QSqlError error = DbTuning::beginImmediate(db.service().database());
        QCOMPARE(error.type(), QSqlError::NoError);
        QVERIFY(log.records().isEmpty());
        QVERIFY(!db.service().database().commit());
    }

    // On a pool thread the transaction is real: rolled back, its rows are gone.
    void beginImmediateOnPoolThread()
    {
        TestDatabase db;
        db.scalar(QStringLiteral("CREATE TABLE w (writer INTEGER, batch INTEGER, n INTEGER)"));
        const bool rolledBack = runOnPool([] {
            QSqlDatabase conn = ThreadConnectionRegistry::instance()->database();
            if (DbTuning::beginImmediate(conn).isValid())
                return false;
            AsyncSQLQuery::execSync(QStringLiteral("INSERT INTO w VALUES (1, 1, 1)"), false);
            return conn.rollback();
        });
        QVERIFY(rolledBack);
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM w")), QVariant(0));
    }

    // Every write transaction announces its commit: a step kept for the
    // commit (the journal's count, a list model's rows) runs right after it
    // and reads what was committed, from any connection; a rollback drops it.
    void anImmediateTransactionAnnouncesItsCommit_data()
    {
        QTest::addColumn<bool>("commit");
        QTest::newRow("committed") << true;
        QTest::newRow("rolled back") << false;
    }
    void anImmediateTransactionAnnouncesItsCommit()
    {
        QFETCH(bool, commit);
        TestDatabase db;
        db.scalar(QStringLiteral("CREATE TABLE w (writer INTEGER, batch INTEGER, n INTEGER)"));
        const QString path = db.path();
        // What the step saw: -1 when it never ran.
        const int seen = runOnPool([commit, path] {
            int rows = -1;
            {
                ImmediateTransaction transaction(ThreadConnectionRegistry::instance()->database());
                AsyncSQLQuery::execSync(QStringLiteral("INSERT INTO w VALUES (1, 1, 1)"), false);
                AfterCommit::run([&rows, path] {
                    OwnConnection other(QStringLiteral("after-commit"), path, true);
                    QSqlQuery query(other.db());
                    rows = query.exec(QStringLiteral("SELECT count(*) FROM w")) && query.next() ? query.value(0).toInt() : -2;
                });
                if (rows != -1)
                    return -3; // ran inside the transaction
                if (commit)
                    transaction.commit();
            }
            return rows;
        });
        QCOMPARE(seen, commit ? 1 : -1);
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM w")), QVariant(commit ? 1 : 0));
    }

    // Only the transaction types that announce their commit (the flows'
    // and the immediate one) open a transaction on the point database;
    // the migrations run before anything counts, the log writer writes
    // the logs database.
    void noOtherPlaceOpensATransaction()
    {
        const QRegularExpression opens(QStringLiteral(
            "QStringLiteral\\(\"BEGIN|\\.transaction\\(\\)|beginImmediate(Waiting)?\\((db|m_db)\\)"));
        QCOMPARE(SourceScan::filesMatching(opens),
                 (QStringList{QStringLiteral("dbservice.cpp"), QStringLiteral("dbtuning.cpp"),
                              QStringLiteral("flowtransaction.cpp"), QStringLiteral("immediatetransaction.cpp"),
                              QStringLiteral("logwriter.cpp")}));
    }

    // A lock held beyond the whole wait: the begin fails after one warning and
    // leaves no transaction open.
    void beginImmediateWhileLockHeld()
    {
        const int bound = DbTuning::setWriteWaitMs(0);
        const auto restore = qScopeGuard([bound] { DbTuning::setWriteWaitMs(bound); });
        TestDatabase db;
        OwnConnection holder(QStringLiteral("holder"), db.path(), true);
        QVERIFY(QSqlQuery(holder.db()).exec(QStringLiteral("BEGIN IMMEDIATE")));
        LogCapture log;
        const QSqlError error = runOnPool([] {
            return DbTuning::beginImmediate(ThreadConnectionRegistry::instance()->database());
        });
        QVERIFY(error.isValid());
        QVERIFY2(error.text().contains(QStringLiteral("locked")), qPrintable(error.text()));
        QCOMPARE(log.records().size(), 1);
        QCOMPARE(log.records().first().level, int(LogWarning));
        QVERIFY2(log.records().first().message.startsWith(QStringLiteral("[DB] op=beginImmediate status=error conn=\"")),
                 qPrintable(log.records().first().message));
        QVERIFY(log.records().first().message.contains(QStringLiteral(" err=\"database is locked")));
        QVERIFY(holder.db().rollback());
    }

    // Another writer keeps the lock for several of this connection's busy
    // time-outs: the begin goes on waiting and opens the transaction once the
    // lock is free.
    void beginWaitsPastTheBusyTimeOut()
    {
        TestDatabase db;
        QSemaphore locked, waiting;
        ScopedTasks tasks([&waiting] { waiting.release(); });
        QFuture<bool> holder = tasks.run([&] {
            OwnConnection own(QStringLiteral("holder"), db.path(), true);
            QSqlQuery query(own.db());
            const bool began = query.exec(QStringLiteral("BEGIN IMMEDIATE"));
            locked.release();
            // Held for seven busy time-outs counted from the moment the begin starts.
            waiting.acquire();
            QThread::msleep(700);
            return began && query.exec(QStringLiteral("COMMIT"));
        });
        locked.acquire();
        OwnConnection waiter(QStringLiteral("waiter"), db.path(), false);
        QSqlDatabase connection = waiter.db();
        connection.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=100"));
        QVERIFY(connection.open());
        LogCapture log;
        QElapsedTimer waited;
        waited.start();
        waiting.release();
        const QSqlError error = DbTuning::beginImmediateWaiting(connection);
        QVERIFY2(!error.isValid(), qPrintable(error.text()));
        QVERIFY(waited.elapsed() >= 500);
        QVERIFY(holder.result());
        QVERIFY(QSqlQuery(connection).exec(QStringLiteral("ROLLBACK")));
        QCOMPARE(log.matching(QStringLiteral("[DB] op=beginImmediate status=ok")).size(), 1);
        connection.close();
    }

    // Two writers on two pool threads contend for the write lock: each batch is
    // stored whole or not at all, and the file stays sound.
    void contendingWriters()
    {
        TestDatabase db;
        db.scalar(QStringLiteral("CREATE TABLE w (writer INTEGER, batch INTEGER, n INTEGER)"));
        constexpr int batches = 10;
        constexpr int rows = 50;
        QSemaphore arrived, go;
        ScopedTasks tasks([&go] { go.release(2); });
        auto writer = [&](int id) {
            arrived.release();
            go.acquire();
            QList<bool> committed;
            for (int b = 0; b < batches; ++b)
                committed << writeBatch(id, b, rows);
            return committed;
        };
        QFuture<QList<bool>> first = tasks.run(writer, 1);
        QFuture<QList<bool>> second = tasks.run(writer, 2);
        arrived.acquire(2);
        go.release(2);
        const QList<QList<bool>> outcomes = {first.result(), second.result()};
        for (int id : {1, 2}) {
            for (int b = 0; b < batches; ++b) {
                const qlonglong stored =
                    db.scalar(QStringLiteral("SELECT count(*) FROM w WHERE writer = ? AND batch = ?"), {id, b})
                        .toLongLong();
                QCOMPARE(stored, outcomes.at(id - 1).at(b) ? rows : 0);
            }
        }
        QVERIFY(outcomes.at(0).contains(true) && outcomes.at(1).contains(true));
        QCOMPARE(db.scalar(QStringLiteral("PRAGMA integrity_check")), QVariant("ok"));
    }

    void checkpoint()
    {
        TestDatabase db;
        db.scalar(QStringLiteral("CREATE TABLE w (writer INTEGER, batch INTEGER, n INTEGER)"));
        db.scalar(QStringLiteral("INSERT INTO w VALUES (1, 2, 3)"));
        const QString wal = db.path() + QStringLiteral("-wal");
        QVERIFY(QFileInfo(wal).size() > 0);
        LogCapture log;
        DbTuning::checkpoint(db.service().database(), QStringLiteral("logs"));
        QCOMPARE(log.records().size(), 1);
        QCOMPARE(log.records().first().message, QStringLiteral("[DB] op=checkpoint db=\"logs\" status=ok"));
        QCOMPARE(log.records().first().level, int(LogInfo));
        QCOMPARE(QFileInfo(wal).size(), 0);

        log.clear();
        OwnConnection closed(QStringLiteral("closed"), db.path(), false);
        DbTuning::checkpoint(closed.db(), QStringLiteral("point"));
        QCOMPARE(log.records().size(), 1);
        QCOMPARE(log.records().first().message,
                 QStringLiteral("[DB] op=checkpoint db=\"point\" status=skipped reason=notOpen"));
        QCOMPARE(log.records().first().level, int(LogWarning));
    }

    // A reader in a read keeps the write-ahead log from being emptied: the
    // fold waits for it only as long as asked (not the connection's busy
    // time-out), says so, and the connection's time-out is as before; once
    // the reader is gone the log is emptied.
    void aFoldWaitsForAReaderOnlyAsLongAsAsked()
    {
        TestDatabase db;
        db.scalar(QStringLiteral("CREATE TABLE w (writer INTEGER, batch INTEGER, n INTEGER)"));
        const QString wal = db.path() + QStringLiteral("-wal");
        OwnConnection reader(QStringLiteral("reader"), db.path(), true);
        QSqlQuery read(reader.db());
        QVERIFY(read.exec(QStringLiteral("BEGIN")));
        QVERIFY(read.exec(QStringLiteral("SELECT COUNT(*) FROM w")) && read.next());
        db.scalar(QStringLiteral("INSERT INTO w VALUES (1, 2, 3)"));
        QVERIFY(QFileInfo(wal).size() > 0);
        const QSqlDatabase connection = db.service().database();
        const auto busyTimeout = [&connection] {
            QSqlQuery query(connection);
            return query.exec(QStringLiteral("PRAGMA busy_timeout")) && query.next() ? query.value(0).toInt() : -1;
        };
        const int timeout = busyTimeout();
        QVERIFY(timeout >= 5000);
        // A fold that waited the connection's time-out instead would take all
        // of it: the bound lies midway between that and the wait asked.
        const auto notTheTimeout = [timeout](int waitMs) { return (waitMs + timeout) / 2; };
        for (const int waitMs : {0, 300}) {
            QElapsedTimer clock;
            clock.start();
            QCOMPARE(DbTuning::fold(connection, waitMs), DbTuning::Folded::Busy);
            qInfo("a fold asked to wait %d ms took %lld ms", waitMs, qlonglong(clock.elapsed()));
            QVERIFY2(clock.elapsed() >= waitMs && clock.elapsed() < notTheTimeout(waitMs),
                     qPrintable(QString::number(clock.elapsed())));
            QCOMPARE(busyTimeout(), timeout);
        }
        LogCapture log;
        QElapsedTimer clock;
        clock.start();
        DbTuning::checkpoint(connection, QStringLiteral("logs"));
        qInfo("the checkpoint took %lld ms", qlonglong(clock.elapsed()));
        QVERIFY2(clock.elapsed() >= DbTuning::CheckpointWaitMs && clock.elapsed() < notTheTimeout(DbTuning::CheckpointWaitMs),
                 qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(log.records().size(), 1);
        QCOMPARE(log.records().first().message,
                 QStringLiteral("[DB] op=checkpoint db=\"logs\" status=busy waitedMs=%1").arg(DbTuning::CheckpointWaitMs));
        QCOMPARE(log.records().first().level, int(LogWarning));
        QVERIFY(QFileInfo(wal).size() > 0);

        read.finish();
        QVERIFY(read.exec(QStringLiteral("COMMIT")));
        QCOMPARE(DbTuning::fold(connection, 0), DbTuning::Folded::Emptied);
        QCOMPARE(QFileInfo(wal).size(), 0);
        QCOMPARE(busyTimeout(), timeout);
    }
};

KV_TEST_GUILESS_MAIN(TestDbTuning)
#include "tst_dbtuning.moc"
