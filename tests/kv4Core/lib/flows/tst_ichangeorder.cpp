#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "flowbench.h"
#include "flows/ichangeorder.h"
#include "flows/transactionalrun.h"
#include "flowrecords.h"
#include "repos/versionclock.h"
#include "testcaseregistry.h"

#include <QDateTime>
#include <QTest>

#include <atomic>

using namespace FlowRecords;

namespace {

// Runs the soft delete of an order's open receipts in a transaction of its own.
class RemoveReceiptsProbe : public IChangeOrder
{
public:
    RemoveReceiptsProbe(AppEnv *env, const AppServices &services, FlowRequest request)
        : IChangeOrder(env, services, std::move(request), QStringLiteral("remove_receipts_probe"))
    {
    }
    static FlowKeys requestKeys() { return {FlowKey::uuid("order_uuid")}; }
    QFuture<QList<QJSValue>> run() override
    {
        return runInTransaction(
            env->syncModel,
            [this](FlowTransaction &transaction) {
                removeOrderReceipts(request.uuid("order_uuid"));
                transaction.commit();
            },
            [](const AppException &) {});
    }
};

// A clock a second further at every read: any two reads of one change that
// are not the change's one time differ.
std::atomic<qint64> tickingAt{0};
qint64 tickingClock()
{
    return tickingAt++;
}

} // namespace

KV_REGISTER_FLOW("test_remove_order_receipts", RemoveReceiptsProbe)

class TestIChangeOrder : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FlowBench> m_bench;

    QVariant deletedAt(const QString &table, const QString &uuid)
    {
        return m_bench->scalar(QStringLiteral("SELECT deleted_at FROM %1 WHERE uuid = ?").arg(table), {uuid});
    }

private Q_SLOTS:
    void init() { m_bench = std::make_unique<FlowBench>(); }
    void cleanup()
    {
        VersionClock::setSource(nullptr);
        m_bench.reset();
    }

    // Only live, unpaid receipts without a shift go, with their live items;
    // the items' journal rows come before the receipts'; a second run finds
    // nothing left to do. The removal is one change with one time, its
    // records' stamps included: also on a clock that moves at every read (as
    // the wall clock's second may, between two reads of a change).
    void removesOpenReceiptsWithoutShift_data()
    {
        QTest::addColumn<bool>("ticking");
        QTest::newRow("wall clock") << false;
        QTest::newRow("a clock that moves at every read") << true;
    }
    void removesOpenReceiptsWithoutShift()
    {
        QFETCH(bool, ticking);
        if (ticking) {
            tickingAt = QDateTime::currentSecsSinceEpoch();
            VersionClock::setSource(&tickingClock);
        }
        m_bench->store(order("o-1"));
        Receipt paid = receipt("r-paid", "o-1");
        paid.is_paid = true;
        Receipt inShift = receipt("r-shift", "o-1");
        inShift.shift_uuid = "shift-1";
        Receipt gone = receipt("r-gone", "o-1");
        gone.deleted_at = Past;
        m_bench->store(QList<Receipt>{receipt("r-open", "o-1"), paid, inShift, receipt("r-empty", "o-1"), gone});
        ReceiptItem deleted = item("i-del", "r-open");
        deleted.deleted_at = Past + 3;
        m_bench->store(QList<ReceiptItem>{item("i-1", "r-open"), deleted, item("i-paid", "r-paid"),
                                          item("i-shift", "r-shift")});

        QVERIFY(m_bench->dispatch("test_remove_order_receipts", {{"order_uuid", "o-1"}}).ok);
        const qint64 now = deletedAt("receipt", "r-open").toLongLong();
        QVERIFY(now > Past);
        QCOMPARE(m_bench->scalar("SELECT updated_at FROM receipt WHERE uuid = 'r-open'").toLongLong(), now);
        QCOMPARE(deletedAt("receipt", "r-empty").toLongLong(), now);
        QCOMPARE(deletedAt("receipt_item", "i-1").toLongLong(), now);
        QCOMPARE(m_bench->scalar("SELECT updated_at FROM receipt_item WHERE uuid = 'i-1'").toLongLong(), now);
        QCOMPARE(deletedAt("receipt_item", "i-del").toLongLong(), Past + 3);
        QCOMPARE(deletedAt("receipt", "r-gone").toLongLong(), Past);
        for (const char *uuid : {"r-paid", "r-shift"})
            QVERIFY(deletedAt("receipt", uuid).isNull());
        for (const char *uuid : {"i-paid", "i-shift"})
            QVERIFY(deletedAt("receipt_item", uuid).isNull());
        QCOMPARE(m_bench->column("SELECT name FROM sync ORDER BY id"),
                 QVariantList({"receipt_item", "receipt", "receipt"}));
        QCOMPARE(m_bench->journal("i-1").first().body.value("deleted_at").toInteger(), now);

        QVERIFY(m_bench->dispatch("test_remove_order_receipts", {{"order_uuid", "o-1"}}).ok);
        QCOMPARE(m_bench->journalCount(), 3);
    }
};

KV_TEST_GUILESS_MAIN(TestIChangeOrder)
#include "tst_ichangeorder.moc"
