#include "appcore/appenv.h"
#include "flowbench.h"
#include "flows/order/clearorderflow.h"
#include "logcapture.h"
#include "kegrecords.h"
#include "testcaseregistry.h"

#include <QTest>

using namespace FlowRecords;

class TestClearOrderFlow : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FlowBench> m_bench;

    FlowBench::Outcome clear(const QJsonObject &args)
    {
        return m_bench->dispatch(QStringLiteral("clear_order"), args);
    }
    QVariant value(const QString &table, const QString &column, const QString &uuid)
    {
        return m_bench->scalar(QStringLiteral("SELECT %1 FROM `%2` WHERE uuid = ?").arg(column, table), {uuid});
    }

private Q_SLOTS:
    // Order o-1: a full and an advance receipt with live items, an item deleted
    // earlier, a receipt of another type with a live item; kegs drawn by the
    // items, one keg by two items (the keg query yields it twice), one action
    // deleted earlier, one action of the item on the other receipt. Order o-2
    // is paid and selected.
    void init()
    {
        m_bench = std::make_unique<FlowBench>();
        m_bench->openShift();
        Order paid = order("o-2");
        paid.is_paid = true;
        m_bench->store(QList<Order>{order("o-1"), paid});
        m_bench->store(QList<Receipt>{receipt("r-full", "o-1", "full"), receipt("r-adv", "o-1", "advance"),
                                      receipt("r-ret", "o-1", "return")});
        ReceiptItem working = item("i-1", "r-full");
        working.in_work = true;
        working.discount_parent_receipt_item_uuid = "i-2";
        ReceiptItem gone = item("i-del", "r-full");
        gone.deleted_at = Past + 1;
        m_bench->store(QList<ReceiptItem>{working, item("i-2", "r-adv"), gone, item("i-ret", "r-ret")});
        m_bench->store(QList<Keg>{keg("k-1", 10), keg("k-2", 5)});
        KegAction old = kegAction("a-old", "k-2", "i-1", 2.0);
        old.deleted_at = Past + 2;
        m_bench->store(QList<KegAction>{kegAction("a-1", "k-1", "i-1", 0.5), kegAction("a-2", "k-1", "i-2", 0.25),
                                        kegAction("a-3", "k-2", "i-2", 1.0), old,
                                        kegAction("a-ret", "k-2", "i-ret", 0.75)});
        m_bench->env().selectedOrder.set(paid);
        m_bench->clearSeen();
    }
    void cleanup() { m_bench.reset(); }

    // The order being cleared is judged, not the selected paid one. Each keg
    // gets back exactly the volume of its live actions of the cleared items.
    void clearsItemsReceiptsAndKegs()
    {
        const FlowBench::Outcome outcome = clear({{"uuid", "o-1"}, {"reason_uuid", "why-1"}});
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        QVERIFY(outcome.values.isEmpty());

        QCOMPARE(value("keg", "used_quantity", "k-1").toDouble(), 9.25);
        QCOMPARE(value("keg", "used_quantity", "k-2").toDouble(), 4.0);
        const qint64 now = value("receipt_item", "deleted_at", "i-1").toLongLong();
        QVERIFY(now > Past + 10);
        for (const char *action : {"a-1", "a-2", "a-3"})
            QCOMPARE(value("keg_action", "deleted_at", action).toLongLong(), now);
        QCOMPARE(value("keg_action", "deleted_at", "a-old").toLongLong(), Past + 2);
        QVERIFY(value("keg_action", "deleted_at", "a-ret").isNull());

        QCOMPARE(value("receipt_item", "deleted_at", "i-2").toLongLong(), now);
        QCOMPARE(value("receipt_item", "warehouse_writeoff_reason_uuid", "i-1").toString(), "why-1");
        QCOMPARE(value("receipt_item", "in_work", "i-1").toInt(), 0);
        QVERIFY(value("receipt_item", "discount_parent_receipt_item_uuid", "i-1").isNull());
        QCOMPARE(value("receipt_item", "deleted_at", "i-del").toLongLong(), Past + 1);
        QVERIFY(value("receipt_item", "deleted_at", "i-ret").isNull());
        QCOMPARE(value("receipt", "deleted_at", "r-full").toLongLong(), now);
        QCOMPARE(value("receipt", "deleted_at", "r-adv").toLongLong(), now);
        QVERIFY(value("receipt", "deleted_at", "r-ret").isNull());

        QCOMPARE(m_bench->journal("k-1").size(), 1);
        QCOMPARE(m_bench->journal("k-1").first().body.value("used_quantity").toDouble(), 9.25);
        QCOMPARE(m_bench->journal("a-old").size(), 0);
        QCOMPARE(m_bench->journal("i-1").first().body.value("in_work"), QJsonValue(false));
        // A line travels whole: i-2 was not in work and stays so.
        QCOMPARE(m_bench->journal("i-2").first().body.value("in_work"), QJsonValue(false));
        QCOMPARE(m_bench->journalCount(), 2 + 3 + 2 + 2);
        QCOMPARE(m_bench->inserted.size(), 4);
        QCOMPARE(m_bench->tablesChanged,
                 QList<QSet<QString>>({{"keg", "keg_action", "receipt_item", "receipt"}}));
    }

    // The access rule judges the order named: a paid order is not cleared even
    // while an unpaid order is selected.
    void refusesThePaidOrderItself()
    {
        m_bench->store(receipt("r-paid", "o-2"));
        m_bench->store(item("i-paid", "r-paid"));
        m_bench->env().selectedOrder.set(order("o-1"));
        LogCapture log;
        const FlowBench::Outcome outcome = clear({{"uuid", "o-2"}});
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, "Невозможно очистить заказ");
        QCOMPARE(outcome.description, "Заказ оплачен");
        QVERIFY(value("receipt_item", "deleted_at", "i-paid").isNull());
        QCOMPARE(m_bench->journalCount(), 0);
        QVERIFY(m_bench->tablesChanged.isEmpty());
        const auto lines = log.matching("[FLOW][CLEARORDER]");
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().message,
                 R"([FLOW][CLEARORDER] status=error msg="Невозможно очистить заказ" desc="Заказ оплачен")");
    }

    // A write that fails half way takes back everything written before it,
    // journal rows included, and nothing is announced.
    void failedWriteRollsBackEverything()
    {
        m_bench->exec("CREATE TRIGGER refuse_receipt BEFORE INSERT ON receipt BEGIN SELECT RAISE(ABORT, 'refused'); END");
        const int unsent = m_bench->env().syncModel.rowCount();
        const FlowBench::Outcome outcome = clear({{"uuid", "o-1"}});
        QVERIFY(!outcome.ok);
        QVERIFY(outcome.description.contains("refused"));
        QCOMPARE(value("keg", "used_quantity", "k-1").toDouble(), 10.0);
        QVERIFY(value("receipt_item", "deleted_at", "i-1").isNull());
        QVERIFY(value("keg_action", "deleted_at", "a-1").isNull());
        QCOMPARE(m_bench->journalCount(), 0);
        QVERIFY(m_bench->inserted.isEmpty());
        QVERIFY(m_bench->tablesChanged.isEmpty());
        QCOMPARE(m_bench->env().syncModel.rowCount(), unsent);
    }

    // An order that is not stored: "Заказ не найден", nothing written or
    // announced. A stored order with nothing to clear: committed, announced,
    // empty answer. An empty reason is still recorded on every cleared item.
    void edgeCases()
    {
        const FlowBench::Outcome unknown = clear({{"uuid", "nope"}});
        QVERIFY(!unknown.ok);
        QCOMPARE(unknown.message, QStringLiteral("Заказ не найден"));
        QCOMPARE(unknown.description, QString());
        QCOMPARE(m_bench->journalCount(), 0);
        QVERIFY(m_bench->tablesChanged.isEmpty());

        m_bench->store(QList<Order>{order("o-empty")});
        m_bench->clearSeen();
        QVERIFY(clear({{"uuid", "o-empty"}}).ok);
        QCOMPARE(m_bench->journalCount(), 0);
        QCOMPARE(m_bench->tablesChanged.size(), 1);

        QVERIFY(clear({{"uuid", "o-1"}, {"reason_uuid", ""}}).ok);
        const QJsonObject body = m_bench->journal("i-2").first().body;
        QVERIFY(body.contains("warehouse_writeoff_reason_uuid"));
        QVERIFY(body.value("warehouse_writeoff_reason_uuid").isNull());
    }

    // The keg return alone: duplicates of a keg from the join are one keg,
    // actions deleted earlier or of items not cleared give nothing back.
    void kegReturn()
    {
        const QList<Keg> rows{keg("k-1", 10), keg("k-1", 10), keg("k-2", 5), keg("k-3", 1)};
        KegAction old = kegAction("a-old", "k-2", "i-1", 2);
        old.deleted_at = Past;
        const QList<KegAction> actions{kegAction("a-1", "k-1", "i-1", 1), kegAction("a-2", "k-1", "i-2", 2), old,
                                       kegAction("a-x", "k-2", "i-x", 4), kegAction("a-9", "k-9", "i-1", 1)};
        const auto [kegs, deleted] = returnKegVolumes(rows, actions, {"i-1", "i-2"}, Past + 50);
        QCOMPARE(kegs.size(), 1);
        QCOMPARE(kegs.first().uuid, "k-1");
        QCOMPARE(kegs.first().used_quantity, 7.0);
        QCOMPARE(kegs.first().updated_at, Past + 50);
        QStringList deletedUuids;
        for (const KegAction &action : deleted)
            deletedUuids << action.uuid;
        QCOMPARE(deletedUuids, QStringList({"a-1", "a-2", "a-9"}));
        QCOMPARE(deleted.first().deleted_at, Past + 50);
    }
};

KV_TEST_GUILESS_MAIN(TestClearOrderFlow)
#include "tst_clearorderflow.moc"
