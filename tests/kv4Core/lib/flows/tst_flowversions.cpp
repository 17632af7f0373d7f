// Every change a terminal makes to a versioned record is stamped with the
// time it is made and is a later version than the one it replaces, so that
// its peers and the back office, which keep the later of two versions, end
// with the one the terminal made last. Each registered flow is run twice back
// to back on order o-2 (two lines, the client c-1) after the fixture's own
// runs, all within a second or two; then every version a run journalled
// carries a stamp at or after the second the run started, for every record of
// a versioned table its journalled versions carry rising "updated_at", one
// second apart at least, and the stored row is the last one journalled. The
// fixture's records are stored ten minutes in the past, so a version that
// kept its record's old time is seen.

#include "appcore/appcore.h"
#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "flows/flowtransaction.h"
#include "shared/recordturn.h"
#include "waituntil.h"
#include "flowrecords.h"
#include "heldclock.h"
#include "moneypoint.h"
#include "registryrequests.h"
#include "testcaseregistry.h"

#include <QDateTime>
#include <QHash>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

// Another writer of this process holding its turn to write (an open write
// transaction on a thread of its own) until it is let go.
class HeldWrite
{
public:
    explicit HeldWrite(SyncModel &journal)
        : m_thread(QThread::create([this, &journal] {
              FlowTransaction held(journal);
              m_taken.release();
              m_letGo.acquire();
          }))
    {
        m_thread->start();
        m_taken.acquire();
    }
    ~HeldWrite() { letGo(); }
    void letGo()
    {
        if (!m_thread)
            return;
        m_letGo.release();
        m_thread->wait();
        m_thread.reset();
    }

private:
    QSemaphore m_taken;
    QSemaphore m_letGo;
    std::unique_ptr<QThread> m_thread;
};

const QStringList VersionedTables{"order", "receipt", "receipt_item", "receipt_item_status_at", "receipt_payment",
                                  "receipt_item_recipe_change"};

struct Point
{
    MoneyPoint point;
    QString line;

    Point()
    {
        point.bench().store(FlowRecords::order("o-2"));
        QVERIFY(point.run("change_parameters_order_flow", {{"order_uuid", "o-2"}, {"client_uuid", "c-1"}}).ok);
        for (int i = 0; i < 2; ++i)
            QVERIFY(point.run("create_receipt_item", {{"id", 7}, {"qty", 1}, {"order_uuid", "o-2"}}).ok);
        line = point.lastLine();
        point.bench().env().selectedOrder.set(FlowRecords::order("o-2"));
        FlowBench::settle();
    }

    // Ages every stored record of a versioned table, and its journalled
    // versions, by ten minutes.
    void ageRecords()
    {
        for (const QString &table : VersionedTables) {
            point.bench().exec(QStringLiteral("UPDATE `%1` SET updated_at = updated_at - 600").arg(table));
            point.bench().exec("UPDATE sync SET body = json_set(body, '$.updated_at', "
                               "json_extract(body, '$.updated_at') - 600), record_updated_at = record_updated_at - 600 "
                               "WHERE name = ?",
                               {table});
        }
    }

    qint64 lastJournalId() { return point.bench().scalar("SELECT COALESCE(MAX(id), 0) FROM sync").toLongLong(); }

    // The first version journalled after the row `afterId` stamped before
    // `since`; empty when there is none.
    QString versionStampedBefore(qint64 afterId, qint64 since)
    {
        const QVariantList journal = point.bench().column(
            "SELECT name || '/' || entity_uuid || '/' || COALESCE(json_extract(body, '$.updated_at'), 0) FROM sync "
            "WHERE id > ? ORDER BY id",
            {afterId});
        for (const QVariant &entry : journal) {
            const QStringList parts = entry.toString().split(QLatin1Char('/'));
            if (VersionedTables.contains(parts.at(0)) && parts.at(2).toLongLong() < since)
                return QStringLiteral("%1/%2 journalled at %3, the flow ran at %4")
                    .arg(parts.at(0), parts.at(1), parts.at(2))
                    .arg(since);
        }
        return {};
    }

    RegistryRequests::Rows rows()
    {
        return {"o-2", line, point.scalar("SELECT receipt_uuid FROM receipt_item WHERE uuid = ?", {line}).toString()};
    }

    // The first record whose journalled versions do not rise, or whose stored
    // row is not its last journalled version; empty when there is none.
    QString versionsOutOfOrder()
    {
        QHash<QString, qint64> last;
        const QVariantList journal = point.bench().column(
            "SELECT name || '/' || entity_uuid || '/' || json_extract(body, '$.updated_at') FROM sync ORDER BY id");
        for (const QVariant &entry : journal) {
            const QStringList parts = entry.toString().split(QLatin1Char('/'));
            if (!VersionedTables.contains(parts.at(0)))
                continue;
            const QString record = parts.at(0) + QLatin1Char('/') + parts.at(1);
            const qint64 stamp = parts.at(2).toLongLong();
            if (last.contains(record) && stamp <= last.value(record))
                return QStringLiteral("%1 journalled at %2 after %3").arg(record).arg(stamp).arg(last.value(record));
            last.insert(record, stamp);
        }
        for (auto it = last.cbegin(); it != last.cend(); ++it) {
            const QString table = it.key().section(QLatin1Char('/'), 0, 0);
            const QVariant stored =
                point.scalar(QStringLiteral("SELECT updated_at FROM `%1` WHERE uuid = ?").arg(table),
                             {it.key().section(QLatin1Char('/'), 1)});
            if (stored.isValid() && stored.toLongLong() != it.value())
                return QStringLiteral("%1 stored at %2, last journalled at %3")
                    .arg(it.key())
                    .arg(stored.toLongLong())
                    .arg(it.value());
        }
        return {};
    }
};

} // namespace

class TestFlowVersions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyFlowWritesLaterVersions_data()
    {
        QTest::addColumn<QString>("flow");
        QStringList flows = FlowFactory::registry().keys();
        flows.sort();
        for (const QString &flow : std::as_const(flows))
            QTest::newRow(qPrintable(flow)) << flow;
    }
    void everyFlowWritesLaterVersions()
    {
        QFETCH(QString, flow);
        Point fixture;
        QCOMPARE(fixture.versionsOutOfOrder(), QString());
        fixture.ageRecords();
        const QJsonObject request = RegistryRequests::request(FlowFactory::registry().value(flow).keys, fixture.rows());
        for (int run = 0; run < 2; ++run) {
            const qint64 afterId = fixture.lastJournalId();
            const qint64 since = QDateTime::currentSecsSinceEpoch();
            fixture.point.run(flow, request);
            QCOMPARE(fixture.versionStampedBefore(afterId, since), QString());
        }
        QCOMPARE(fixture.versionsOutOfOrder(), QString());
    }

    // A change's second is the second its write began, not the one it was
    // asked at: each registered flow is asked while another writer holds the
    // turn to write and a call about order o-2 holds the order's turn. Once
    // the flow waits for either, the clock moves 20 s on and both are let go:
    // every version the flow journals, and every removal mark it leaves,
    // carries the later second or one after it.
    void everyFlowStampsTheSecondItsWriteBegan_data() { everyFlowWritesLaterVersions_data(); }
    void everyFlowStampsTheSecondItsWriteBegan()
    {
        QFETCH(QString, flow);
        Point fixture;
        fixture.ageRecords();
        FlowBench &bench = fixture.point.bench();
        const QJsonObject request = RegistryRequests::request(FlowFactory::registry().value(flow).keys, fixture.rows());
        const std::unique_ptr<IFlow> made(
            FlowFactory::create(flow, &bench.env(), bench.core().appServices(), request));
        if (made->startsOnMainThread())
            QSKIP("it runs on the main thread, which takes no turn to write");
        const qint64 asked = QDateTime::currentSecsSinceEpoch();
        HeldClock clock(asked);
        const qint64 afterId = fixture.lastJournalId();
        RecordTurn call = RecordTurn::tryTake(QStringLiteral("o-2"));
        QVERIFY(call.held());
        HeldWrite write(bench.env().syncModel);
        QFuture<FlowResult> ran = bench.start(flow, request);
        QVERIFY(waitUntil([&ran] {
            return ran.isFinished() || RecordTurn::waiting(QStringLiteral("o-2")) > 0
                   || FlowTransaction::waitingForTurn() > 0;
        }, 20000));
        const bool waited = !ran.isFinished();
        clock.set(asked + 20);
        call.release();
        write.letGo();
        FlowBench::await(ran);
        const qint64 written = waited ? asked + 20 : asked;
        QCOMPARE(fixture.versionStampedBefore(afterId, written), QString());
        const QVariant marked = bench.scalar("SELECT MIN(removed_at) FROM removed_record");
        QVERIFY2(marked.isNull() || marked.toLongLong() >= written, qPrintable(marked.toString()));
    }

    // A stored version ahead of this terminal's clock (a peer's clock an hour
    // ahead) is still replaced by a later one.
    void aChangeIsLaterThanAVersionFromAhead()
    {
        Point fixture;
        const qint64 ahead = QDateTime::currentSecsSinceEpoch() + 3600;
        fixture.point.bench().exec("UPDATE `order` SET updated_at = ? WHERE uuid = 'o-2'", {ahead});
        QVERIFY(fixture.point.run("change_parameters_order_flow", {{"order_uuid", "o-2"}, {"comment", "c"}}).ok);
        QCOMPARE(fixture.point.scalar("SELECT updated_at FROM `order` WHERE uuid = 'o-2'").toLongLong(), ahead + 1);
        QCOMPARE(fixture.versionsOutOfOrder(), QString());
    }
};

KV_TEST_MAIN(TestFlowVersions)
#include "tst_flowversions.moc"
