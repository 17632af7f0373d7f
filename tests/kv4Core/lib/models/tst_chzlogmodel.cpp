/*
 * Exercises a list model of stored requests against a test database: its roles, inserts, purge by
 * age, and a write that outlives the model. Writes return futures, so the cases wait for the
 * future and then read the table back with SQL. Signals from the model can arrive later through
 * the event loop, so they are awaited or flushed before being counted. Inserted rows never raise
 * the model's row count here; only the table shows them.
 */
#include "heldpool.h"
#include "listmodelcase.h"
#include "logcapture.h"
#include "models/chzlogmodel.h"
#include "shared/dbexception.h"
#include "testcaseregistry.h"

#include <QDateTime>
#include <QTest>

namespace {

// A request stamped `secondsAgo` before now, as seconds or as milliseconds.
QString request(const QString &id, qint64 secondsAgo, bool millis = false)
{
    const qint64 at = QDateTime::currentSecsSinceEpoch() - secondsAgo;
    // The timestamp is bound as quoted text. For a moment of 1700000000 seconds the millisecond
    // form is 1700000000123, so the purge has to handle both magnitudes in one column.
    return QStringLiteral("INSERT INTO chz_logs (req_id, req_timestamp, code, is_sync) VALUES ('%1', '%2', 'c', 0)")
        .arg(id, QString::number(millis ? at * 1000 + 123 : at));
}

constexpr qint64 Day = 24 * 3600;

} // namespace

class TestChzLogModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // No test database is set up here, and the update must still return an already finished future
    // and have announced its single reset by then, so nothing is awaited.
    void roles()
    {
        ChzLogModel model;
        QCOMPARE(model.roleNames(), (QHash<int, QByteArray>{{257, "reqIdRole"},
                                                            {258, "reqTimestampRole"},
                                                            {259, "codeRole"},
                                                            {260, "isSyncRole"}}));
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        const VoidFuture update = model.update();
        QVERIFY(update.isFinished());
        QCOMPARE(resets.size(), 1);
        QCOMPARE(model.rowCount(), 0);
    }

    // A stored request announces a reset; a second request with the same id
    // fails with the database's error, stores nothing and resets nothing.
    void insertStoresOnceAndReportsADuplicate()
    {
        ListModelCase<ChzLogModel> c;
        QSignalSpy resets(&c.model, &QAbstractItemModel::modelReset);
        // The code is passed with spaces around it and expected back as 010460, which pins the
        // trimming done on the way to the table.
        awaitFuture(c.model.insert(ChzLog(QStringLiteral("r-1"), qint64(1700000000), QStringLiteral("  010460  "),
                                          QStringLiteral("inst"), QString())));
        // The reset may be delivered after the insert's future has finished, so it is polled for
        // instead of compared at once.
        QTRY_COMPARE(resets.size(), 1);
        // In SQL, joining anything with NULL gives NULL, so IFNULL keeps the other two values
        // visible when the version is absent.
        QCOMPARE(c.db.scalar(QStringLiteral("SELECT code || '|' || IFNULL(version, 'NULL') || '|' || is_sync FROM "
                                            "chz_logs WHERE req_id = 'r-1'")),
                 QVariant(QStringLiteral("010460|NULL|0")));
        QVERIFY(failsWith<DBException>(c.model.insert(ChzLog(QStringLiteral("r-1"), qint64(1), QStringLiteral("x"),
                                                             QString(), QString()))));
        // Delivers anything still queued, so that a reset wrongly sent for the failed insert would
        // be counted by the next check.
        QCoreApplication::processEvents();
        QCOMPARE(resets.size(), 1);
        QCOMPARE(storedColumn(c.db, QStringLiteral("chz_logs"), QStringLiteral("code")), QStringLiteral("010460"));
        QCOMPARE(c.model.rowCount(), 0);
    }

    // A model destroyed while its write waits for the pool: the request is
    // stored and the future finishes, and nothing reaches the gone model.
    void aModelGoneBeforeItsWriteEnds()
    {
        TestDatabase db;
        db.migrate();
        auto *model = new ChzLogModel;
        // The pool must be held before the insert and released only after the delete; otherwise
        // the write could finish while the model still exists and the case would prove nothing.
        HeldPool held;
        const VoidFuture stored =
            model->insert(ChzLog(QStringLiteral("r-9"), qint64(1700000000), QStringLiteral("c"), QString(), QString()));
        delete model;
        held.release();
        awaitFuture(stored);
        // Waiting for the pool and then running the event loop gives a late notification to the
        // deleted model the chance to show itself inside this test.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        QCoreApplication::processEvents();
        QCOMPARE(storedColumn(db, QStringLiteral("chz_logs"), QStringLiteral("req_id")), QStringLiteral("r-9"));
    }

    // Requests older than the day count go, as seconds or milliseconds; a day
    // count below 1 is refused with a warning and deletes nothing.
    void purgesByRequestTime_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("refused");
        // The old rows are three days old: past a limit of two days, so both go, but within a
        // limit of ten, so both stay in the next row.
        QTest::newRow("two days") << 2 << "fresh,fresh-ms" << false;
        QTest::newRow("ten days") << 10 << "fresh,fresh-ms,old,old-ms" << false;
        QTest::newRow("day 0") << 0 << "fresh,fresh-ms,old,old-ms" << true;
        QTest::newRow("negative") << -3 << "fresh,fresh-ms,old,old-ms" << true;
    }
    void purgesByRequestTime()
    {
        QFETCH(int, day);
        QFETCH(QString, kept);
        QFETCH(bool, refused);
        ListModelCase<ChzLogModel> c({request("fresh", 3600), request("fresh-ms", 3600, true),
                                      request("old", 3 * Day), request("old-ms", 3 * Day, true)});
        // The setup statements must have succeeded, or a missing row could be mistaken for a
        // purged one.
        QCOMPARE(c.error, QString());
        LogCapture log;
        awaitFuture(c.model.removeOldEntity(day));
        QCOMPARE(storedColumn(c.db, QStringLiteral("chz_logs"), QStringLiteral("req_id")), kept);
        QCOMPARE(log.matching(QStringLiteral("[MODEL][CHZLOG] op=remove status=refused")).size(), refused ? 1 : 0);
    }

    void failedPurgeIsLogged()
    {
        // Dropping the table during setup makes the later delete fail in the database, while the
        // day count of 5 is valid and gets past the refusal.
        ListModelCase<ChzLogModel> c({QStringLiteral("DROP TABLE chz_logs")});
        LogCapture log;
        awaitFuture(c.model.removeOldEntity(5));
        const auto records = log.matching(QStringLiteral("[MODEL][CHZLOG] op=remove status=error msg=\""));
        QCOMPARE(records.size(), 1);
        // The expected name contains the lambda's number, so adding or reordering lambdas in
        // removeOldEntity can break this comparison even when the logging is unchanged.
        QCOMPARE(records.first().function, QStringLiteral("ChzLogModel::removeOldEntity::<lambda_2>::operator ()"));
    }
};

KV_TEST_GUILESS_MAIN(TestChzLogModel)
#include "tst_chzlogmodel.moc"
