#include "appcore/appenv.h"
#include "selectionreader.h"
#include "flowbench.h"
#include "flowrecords.h"
#include "shiftseed.h"
#include "testcaseregistry.h"

#include <QTest>
#include <QThreadPool>

using namespace FlowRecords;
using namespace ShiftSeed;

// Two flows in a row: the second decides on what the first committed, whether
// it was dispatched after the first one's answer or right behind it, before
// the first one ran. Back to back, both are dispatched at once on the pool the
// core set up, with as many threads as the application has.
class TestFlowState : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FlowBench> m_bench;

    struct Pair
    {
        FlowBench::Outcome first;
        FlowBench::Outcome second;
    };

    Pair runPair(bool backToBack, const QString &first, const QJsonObject &firstArgs, const QString &second,
                 const QJsonObject &secondArgs)
    {
        if (!backToBack)
            return {m_bench->dispatch(first, firstArgs), m_bench->dispatch(second, secondArgs)};
        QFuture<FlowResult> started = m_bench->start(first, firstArgs);
        QFuture<FlowResult> next = m_bench->start(second, secondArgs);
        return {FlowBench::await(started), FlowBench::await(next)};
    }
    static void addModes()
    {
        QTest::addColumn<bool>("backToBack");
        QTest::newRow("one after the other") << false;
        QTest::newRow("back to back") << true;
    }
    QVariant orderColumn(const QString &uuid, const char *column)
    {
        return m_bench->scalar(QStringLiteral("SELECT %1 FROM `order` WHERE uuid = ?").arg(QLatin1String(column)),
                               {uuid});
    }

private Q_SLOTS:
    void init()
    {
        m_bench = std::make_unique<FlowBench>();
        // Two flows race only on a pool of several threads: the core's own
        // rule (a small pool is doubled) gives that on any machine.
        QVERIFY(QThreadPool::globalInstance()->maxThreadCount() > 1);
        signIn(*m_bench, 12);
        openGeneral(*m_bench);
        m_bench->clearSeen();
    }
    void cleanup() { m_bench.reset(); }

    // An order is never created in a shift closed just before.
    void closeShiftThenCreateOrder_data() { addModes(); }
    void closeShiftThenCreateOrder()
    {
        QFETCH(bool, backToBack);
        const Pair pair = runPair(backToBack, "close_shift", {}, "create_order", {});
        QVERIFY2(pair.first.ok, qPrintable(pair.first.description));
        QVERIFY(!pair.second.ok);
        QCOMPARE(pair.second.message, QStringLiteral("Невозможно создать!"));
        QCOMPARE(pair.second.description, QStringLiteral("Смена закрыта"));
        QCOMPARE(rowCount(*m_bench, "order"), 0);
        QTRY_VERIFY(!m_bench->env().generalShift.get().isOpen());
    }

    // Nor is a personal shift opened under it.
    void closeShiftThenOpenPersonalShift_data() { addModes(); }
    void closeShiftThenOpenPersonalShift()
    {
        QFETCH(bool, backToBack);
        const Pair pair = runPair(backToBack, "close_shift", {}, "open_personal_shift", {});
        QVERIFY2(pair.first.ok, qPrintable(pair.first.description));
        QVERIFY(!pair.second.ok);
        QCOMPARE(pair.second.description, QStringLiteral("Общая смена еще не открыта"));
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM shift WHERE type = 'personal'").toInt(), 0);
        QVERIFY(!m_bench->env().personalShift.get().isOpen());
    }

    // A second close finds the shift closed: the first closing stays as it was.
    void closeShiftTwice_data() { addModes(); }
    void closeShiftTwice()
    {
        QFETCH(bool, backToBack);
        const Pair pair = runPair(backToBack, "close_shift", {{"comment", "first"}}, "close_shift",
                                  {{"comment", "second"}});
        QVERIFY2(pair.first.ok, qPrintable(pair.first.description));
        QVERIFY(!pair.second.ok);
        QCOMPARE(pair.second.description, QStringLiteral("Смена закрыта"));
        QCOMPARE(shiftColumn(*m_bench, "g-1", "closed_comment").toString(), QStringLiteral("first"));
    }

    // A change of "the selected order" lands on the order created just before.
    void createOrderThenChangeIt_data() { addModes(); }
    void createOrderThenChangeIt()
    {
        QFETCH(bool, backToBack);
        Order previous = order("o-prev");
        previous.shift_uuid = QStringLiteral("g-1");
        m_bench->store(previous);
        m_bench->env().selectedOrder.set(previous);
        const Pair pair = runPair(backToBack, "create_order", {}, "change_parameters_order_flow", {{"comment", "new"}});
        QVERIFY2(pair.first.ok, qPrintable(pair.first.description));
        QVERIFY2(pair.second.ok, qPrintable(pair.second.description));
        const QString created = m_bench->scalar("SELECT uuid FROM `order` WHERE uuid <> 'o-prev'").toString();
        QVERIFY(!created.isEmpty());
        QCOMPARE(orderColumn(created, "comment").toString(), QStringLiteral("new"));
        QCOMPARE(orderColumn(created, "shift_uuid").toString(), QStringLiteral("g-1"));
        QCOMPARE(orderColumn("o-prev", "comment").toString(), QString());
        QCOMPARE(selectedIn(m_bench->env()).uuidValue(), created);
        QCOMPARE(selectedIn(m_bench->env()).comment, QStringLiteral("new"));
    }

    // So does one behind a selection.
    void selectOrderThenChangeIt_data() { addModes(); }
    void selectOrderThenChangeIt()
    {
        QFETCH(bool, backToBack);
        m_bench->store(QList<Order>{order("o-1"), order("o-2")});
        m_bench->env().selectedOrder.set(order("o-1"));
        const Pair pair =
            runPair(backToBack, "select_order", {{"uuid", "o-2"}}, "change_parameters_order_flow", {{"comment", "new"}});
        QVERIFY(pair.first.ok);
        QVERIFY2(pair.second.ok, qPrintable(pair.second.description));
        QCOMPARE(orderColumn("o-2", "comment").toString(), QStringLiteral("new"));
        QCOMPARE(orderColumn("o-1", "comment").toString(), QString());
    }

    // A receipt discount undone right after it was given leaves the order,
    // its receipt and the journal (what peers and the back office get) alike.
    void discountThenUndo_data() { addModes(); }
    void discountThenUndo()
    {
        QFETCH(bool, backToBack);
        Order selected = order("o-1");
        selected.shift_uuid = QStringLiteral("g-1");
        m_bench->store(selected);
        m_bench->store(receipt("r-1", "o-1"));
        m_bench->store(QList<ReceiptItem>{item("i-1", "r-1"), item("i-2", "r-1")});
        m_bench->env().selectedOrder.set(selected);
        m_bench->clearSeen();
        const Pair pair = runPair(backToBack, "change_free_discount_receipt", {{"type", "percent"}, {"value", 10}},
                                  "undo_discount_receipt", {});
        QVERIFY2(pair.first.ok, qPrintable(pair.first.description));
        QVERIFY2(pair.second.ok, qPrintable(pair.second.description));
        QCOMPARE(m_bench->scalar("SELECT discount_base_percent FROM receipt WHERE uuid = 'r-1'").toInt(), 0);
        QCOMPARE(orderColumn("o-1", "discount_base_percent").toInt(), 0);
        const QList<Sync> journalled = m_bench->journal("o-1");
        QCOMPARE(journalled.size(), 2);
        QCOMPARE(journalled.first().body.value("discount_base_percent").toInt(), 1000);
        QCOMPARE(journalled.last().body.value("discount_base_percent").toInt(), 0);
        QTRY_COMPARE(selectedIn(m_bench->env()).discount_base_percent, 0);
    }

    // A run that fails after writing the order leaves the selected order as
    // stored: the order it wrote was rolled back with the rest.
    void failedRunLeavesTheSelectedOrderAsStored()
    {
        Order selected = order("o-1");
        selected.shift_uuid = QStringLiteral("g-1");
        m_bench->store(selected);
        Receipt discounted = receipt("r-1", "o-1");
        discounted.discount_base_percent = 1000;
        m_bench->store(discounted);
        m_bench->store(QList<ReceiptItem>{item("i-1", "r-1"), item("i-2", "r-1")});
        m_bench->env().selectedOrder.set(selected);
        // The lines are written after the order: refusing them rolls the run back.
        m_bench->exec("CREATE TRIGGER refuse_lines BEFORE INSERT ON receipt_item "
                      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        const FlowBench::Outcome outcome =
            m_bench->dispatch("change_receipt_item_bulk_qty", {{"uuid", "i-1"}, {"qty", 3}});
        m_bench->exec("DROP TRIGGER refuse_lines");
        QVERIFY(!outcome.ok);
        QCOMPARE(orderColumn("o-1", "discount_base_percent").toInt(), 0);
        FlowBench::settle();
        QCOMPARE(selectedIn(m_bench->env()).discount_base_percent, 0);
        QVERIFY(selectedIn(m_bench->env()).sameContent(selected));
        QCOMPARE(m_bench->journalCount(), 0);
    }
};

KV_TEST_GUILESS_MAIN(TestFlowState)
#include "tst_flowstate.moc"
