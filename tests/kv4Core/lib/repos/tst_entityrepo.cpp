#include "flowrecords.h"
#include "logcapture.h"
#include "probeentities.h"
#include "futurewait.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include "entities/order.h"
#include "repos/entityrepo.h"
#include "repos/versionclock.h"
#include "services/db/migrations/migrationsql.h"
#include "shared/dbexception.h"
#include "shared/dbtuning/dbtuning.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The second the version clock shows in the cases that set it.
constexpr qint64 ClockAt = 1800000000;

ProbeV2 probe(int i, const QString &prefix = QStringLiteral("p"))
{
    ProbeV2 e;
    e.uuid = prefix + QString::number(i);
    e.id = i + 1;
    e.name = QStringLiteral("name %1").arg(i);
    e.comment = QStringLiteral("it's #%1").arg(i);
    e.count = i % 7;
    e.guests = i % 3;
    e.amount = qlonglong(i) * 1000003;
    e.closed_at = 1700000000 + i;
    e.is_paid = i % 2;
    e.is_open = i % 5 == 0;
    e.weight = i / 4.0;
    e.ratio = 1e6 + i;
    e.status = QStringLiteral("ready");
    e.number = i;
    e.shift_uuid = QStringLiteral("s-%1").arg(i % 11);
    e.created_by = 42;
    e.created_at = 1600000000 + i;
    e.updated_at = 1600000001 + i;
    return e;
}

QList<ProbeV2> probes(int count, int badAt = -1)
{
    QList<ProbeV2> list;
    for (int i = 0; i < count; ++i) {
        list << probe(i);
        if (i == badAt)
            list.last().required.clear(); // NULL into a NOT NULL column
    }
    return list;
}

// Waits for the future; returns the DBException's description, or a null string.
QString failureOf(QFuture<void> future)
{
    try {
        awaitFuture(future);
    } catch (const DBException &e) {
        return e.description();
    }
    return {};
}

} // namespace

class TestEntityRepo : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    QThreadPool m_pool; // one thread: one connection, known to the test

    qlonglong count(const QString &where = QStringLiteral("1"), const QVariantList &binds = {})
    {
        return m_db->scalar(QStringLiteral("SELECT count(*) FROM probe WHERE ") + where, binds).toLongLong();
    }

    template <typename Work>
    auto onPoolThread(Work work)
    {
        return runOnPool(&m_pool, std::move(work));
    }

private Q_SLOTS:
    void initTestCase() { m_pool.setMaxThreadCount(1); }

    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        m_db->migrate();
        QVERIFY(execStatements(m_db->service().database(), probeSchema(), QStringLiteral("probe")));
    }
    void cleanup()
    {
        VersionClock::setSource(nullptr);
        m_pool.waitForDone();
        QThreadPool::globalInstance()->waitForDone();
        m_db.reset();
    }

    void emptyListRunsNoStatement()
    {
        LogCapture log;
        // The entity's table does not exist: any statement would fail.
        QFuture<void> done = EntityRepo::insert(QList<OwnKeysProbe>());
        QVERIFY(done.isFinished());
        QCOMPARE(failureOf(done), QString());
        QThreadPool::globalInstance()->waitForDone();
        QVERIFY(log.records().isEmpty());
    }

    void singleAndListWriteTheSameRow()
    {
        awaitFuture(EntityRepo::insert(probe(1)));
        awaitFuture(EntityRepo::insert(QList<ProbeV2>{probe(2)}));
        QSqlQuery rows(m_db->service().database());
        QVERIFY(rows.exec(QStringLiteral("SELECT * FROM probe ORDER BY id")));
        for (int i : {1, 2}) {
            QVERIFY(rows.next());
            ProbeV2 read;
            read.fromSqlQuery(rows);
            QCOMPARE(read.toJson(), probe(i).toJson());
        }
        QVERIFY(!rows.next());
    }

    // A stored key is replaced whole: the column the entity does not name is back
    // at its default.
    void replaceByKey()
    {
        awaitFuture(EntityRepo::insert(probe(1)));
        m_db->scalar(QStringLiteral("UPDATE probe SET note = 'changed'"));
        ProbeV2 again = probe(1);
        again.name = QStringLiteral("second");
        awaitFuture(EntityRepo::insert(again));
        QCOMPARE(count(), 1);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT name FROM probe")), QVariant("second"));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT note FROM probe")), QVariant("dflt"));
    }

    void sameKeyTwiceLaterWins_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::newRow("uuid") << "same";
        QTest::newRow("empty uuid") << "";
    }
    void sameKeyTwiceLaterWins()
    {
        QFETCH(QString, uuid);
        ProbeV2 first = probe(1);
        ProbeV2 second = probe(2);
        first.uuid = second.uuid = uuid;
        awaitFuture(EntityRepo::insert(QList<ProbeV2>{first, second}));
        QCOMPARE(count(), 1);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT id FROM probe WHERE uuid = ?"), {uuid}), QVariant(3));
    }

    // One NOT NULL violation: nothing of the list is stored, the future carries
    // the driver's error.
    void badRowStoresNothing()
    {
        LogCapture log;
        QString description;
        try {
            awaitFuture(EntityRepo::insert(probes(3, 1)));
        } catch (const DBException &e) {
            description = e.description();
        }
        QVERIFY2(description.contains(QStringLiteral("NOT NULL constraint failed: probe.required")),
                 qPrintable(description));
        QCOMPARE(count(), 0);
        QCOMPARE(log.matching(QStringLiteral("[SQL] stage=exec")).size(), 1);
    }

    // Values are bound: text that looks like SQL or like a placeholder is stored
    // as it is and nothing else changes.
    void hostileTextStoredVerbatim()
    {
        m_db->scalar(QStringLiteral("CREATE TABLE x (v TEXT)"));
        m_db->scalar(QStringLiteral("INSERT INTO x VALUES ('kept')"));
        const QStringList texts = {QStringLiteral("%1"), QStringLiteral("%2 %1 %3"),
                                   QStringLiteral("'; DROP TABLE x; --"), QStringLiteral("?"),
                                   QStringLiteral(":name @a $b"), QStringLiteral("\"q\" \\ '' ,)")};
        QList<ProbeV2> list;
        for (int i = 0; i < texts.size(); ++i) {
            list << probe(i);
            list.last().name = texts.at(i);
            list.last().uuid = texts.at(i);
        }
        QCOMPARE(failureOf(EntityRepo::insert(list)), QString());
        QCOMPARE(failureOf(EntityRepo::insert(list.first())), QString());
        QCOMPARE(count(), texts.size());
        for (int i = 0; i < texts.size(); ++i)
            QCOMPARE(m_db->scalar(QStringLiteral("SELECT name FROM probe WHERE id = ?"), {i + 1}), QVariant(texts.at(i)));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM x")), QVariant(1));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT v FROM x")), QVariant("kept"));
    }

    // A large list (3000 rows of 20 values, beyond what one statement may bind)
    // is all or nothing, also when a late row fails.
    void largeListIsAtomic()
    {
        QCOMPARE(failureOf(EntityRepo::insert(probes(3000))), QString());
        QCOMPARE(count(), 3000);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT name FROM probe WHERE id = 3000")), QVariant("name 2999"));

        m_db->scalar(QStringLiteral("DELETE FROM probe"));
        const QString failure = failureOf(EntityRepo::insert(probes(3000, 2990)));
        QVERIFY(failure.contains(QStringLiteral("NOT NULL")));
        QCOMPARE(count(), 0);
    }

    // On a pool thread the write is finished on return, and a failed large
    // write leaves no transaction open on that thread's connection.
    void largeListFailureLeavesConnectionClean()
    {
        const bool finishedAtOnce = onPoolThread([] {
            QFuture<void> failed = EntityRepo::insert(probes(3000, 2990));
            const bool finished = failed.isFinished();
            return finished && !failureOf(failed).isNull() && failureOf(EntityRepo::insert(probe(7))).isNull();
        });
        QVERIFY(finishedAtOnce);
        // Visible from another connection: committed, not held in a leftover transaction.
        QCOMPARE(count(), 1);
        QSqlQuery begin(m_db->service().database());
        QVERIFY(begin.exec(QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY(m_db->service().database().rollback());
    }

    // Outside a transaction the list's final RELEASE is its commit; when the
    // database refuses it (a deferred constraint), the list is taken back and
    // the failure reported, and the thread is left in no transaction.
    void refusedReleaseLeavesNoTransaction()
    {
        m_db->scalar(QStringLiteral("CREATE TABLE parent_probe (id INTEGER PRIMARY KEY)"));
        m_db->scalar(QStringLiteral("CREATE TABLE child_probe (parent_id INTEGER REFERENCES parent_probe(id) "
                                    "DEFERRABLE INITIALLY DEFERRED)"));
        const QStringList outcome = onPoolThread([] {
            AsyncSQLQuery::execSync(QStringLiteral("PRAGMA foreign_keys = ON"), false);
            QStringList seen;
            try {
                EntityRepo::writeSync(QStringLiteral("child_probe"), {QStringLiteral("parent_id")}, {{1}, {2}});
                seen << QStringLiteral("written");
            } catch (const DBException &) {
                seen << QStringLiteral("failed");
            }
            try {
                AsyncSQLQuery::execSync(QStringLiteral("BEGIN"), false);
                AsyncSQLQuery::execSync(QStringLiteral("ROLLBACK"), false);
                seen << QStringLiteral("no transaction");
            } catch (const DBException &) {
                seen << QStringLiteral("left in a transaction");
            }
            AsyncSQLQuery::execSync(QStringLiteral("PRAGMA foreign_keys = OFF"), false);
            return seen;
        });
        QCOMPARE(outcome, QStringList({"failed", "no transaction"}));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM child_probe")).toInt(), 0);
        QSqlQuery begin(m_db->service().database());
        QVERIFY(begin.exec(QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY(m_db->service().database().rollback());
    }

    // Inside a caller's BEGIN IMMEDIATE a failed large list takes back only its
    // own rows; a successful one commits or rolls back with the caller.
    void largeListInsideCallersTransaction_data()
    {
        QTest::addColumn<int>("badAt");
        QTest::addColumn<bool>("commit");
        QTest::addColumn<int>("expected");
        QTest::newRow("failing list, commit") << 2990 << true << 1;
        QTest::newRow("good list, commit") << -1 << true << 3001;
        QTest::newRow("good list, rollback") << -1 << false << 0;
    }
    void largeListInsideCallersTransaction()
    {
        QFETCH(int, badAt);
        QFETCH(bool, commit);
        QFETCH(int, expected);
        const QString outcome = onPoolThread([=] {
            QSqlDatabase db = ThreadConnectionRegistry::instance()->database();
            if (DbTuning::beginImmediate(db).isValid())
                return QStringLiteral("begin failed");
            if (!failureOf(EntityRepo::insert(probe(1, QStringLiteral("caller")))).isNull())
                return QStringLiteral("caller row failed");
            const bool listFailed = !failureOf(EntityRepo::insert(probes(3000, badAt))).isNull();
            if (listFailed != (badAt >= 0))
                return QStringLiteral("unexpected list outcome");
            const bool ended = commit ? db.commit() : db.rollback();
            return ended ? QString() : QStringLiteral("end failed");
        });
        QCOMPARE(outcome, QString());
        QCOMPARE(count(), expected);
        QCOMPARE(count(QStringLiteral("uuid = ?"), {QStringLiteral("caller1")}), commit ? 1 : 0);
    }

    // A change this terminal makes is stamped with the time it is made, and is
    // a later version than the one stored whatever the clocks: its
    // "updated_at" is the version clock's second, or one second past the
    // stored one when that is not earlier. The time the entity carries in is
    // never used, older or newer.
    void aChangeIsStampedNowAndLaterThanTheStoredVersion_data()
    {
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<qint64>("changeAt");
        QTest::addColumn<qint64>("expected");
        const qint64 now = ClockAt;
        QTest::newRow("nothing stored") << qint64(-1) << now << now;
        QTest::newRow("stored earlier") << now - 5 << now << now;
        QTest::newRow("stored in the same second") << now << now << now + 1;
        QTest::newRow("stored an hour ahead") << now + 3600 << now << now + 3601;
        QTest::newRow("change not stamped at all") << now << qint64(0) << now + 1;
        QTest::newRow("change carrying an old time") << now - 600 << now - 600 << now;
        QTest::newRow("change carrying an old time, nothing stored") << qint64(-1) << now - 600 << now;
        QTest::newRow("change carrying a time ahead") << now - 5 << now + 600 << now;
    }
    void aChangeIsStampedNowAndLaterThanTheStoredVersion()
    {
        QFETCH(qint64, stored);
        QFETCH(qint64, changeAt);
        QFETCH(qint64, expected);
        VersionClock::setSource([] { return ClockAt; });
        if (stored >= 0) {
            Order before = FlowRecords::order(QStringLiteral("o-1"));
            before.setUpdatedAt(stored);
            awaitFuture(EntityRepo::insertAsGiven(before));
        }
        Order change = FlowRecords::order(QStringLiteral("o-1"), QStringLiteral("packaged"));
        change.setUpdatedAt(changeAt);
        const qint64 written = onPoolThread([change]() mutable {
            EntityRepo::insertChange(change);
            return change.updatedAtValue();
        });
        QCOMPARE(written, expected);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT updated_at || status FROM `order` WHERE uuid = 'o-1'")).toString(),
                 QString::number(expected) + QStringLiteral("packaged"));
    }
    // Without a clock set by the test, the stamp is the wall clock's second.
    void aChangeIsStampedByTheWallClock()
    {
        Order change = FlowRecords::order(QStringLiteral("o-1"));
        change.setUpdatedAt(1);
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const qint64 written = onPoolThread([change]() mutable {
            EntityRepo::insertChange(change);
            return change.updatedAtValue();
        });
        QVERIFY(written >= before);
        QVERIFY(written <= QDateTime::currentSecsSinceEpoch());
    }
    void aRecordTwiceInOneListRisesTwice()
    {
        const qint64 now = ClockAt;
        VersionClock::setSource([] { return ClockAt; });
        QList<Order> changes;
        for (const QString &uuid : {QStringLiteral("o-1"), QStringLiteral("o-2"), QStringLiteral("o-1")}) {
            changes << FlowRecords::order(uuid);
            changes.last().setUpdatedAt(now);
        }
        Order stored = FlowRecords::order(QStringLiteral("o-1"));
        stored.setUpdatedAt(now);
        awaitFuture(EntityRepo::insertAsGiven(stored));
        const QList<qint64> written = onPoolThread([changes]() mutable {
            EntityRepo::insertChange(changes);
            return QList<qint64>{changes.at(0).updatedAtValue(), changes.at(1).updatedAtValue(),
                                 changes.at(2).updatedAtValue()};
        });
        QCOMPARE(written, (QList<qint64>{now + 1, now, now + 2}));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT updated_at FROM `order` WHERE uuid = 'o-1'")).toLongLong(), now + 2);
    }
};

KV_TEST_GUILESS_MAIN(TestEntityRepo)
#include "tst_entityrepo.moc"
