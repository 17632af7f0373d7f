#include "flowbench.h"
#include "flowrecords.h"
#include "services/useraccess/businessaccessservice.h"

#include <QTest>

using namespace FlowRecords;

// The rules of removing, editing and creating orders, asked on the main thread.
class TestBusinessAccessService : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FlowBench> m_bench;

    AccessResult check(int code, const QVariant &arg = {})
    {
        return m_bench->core().appServices().businessAccessService->check(code, arg);
    }

private Q_SLOTS:
    // o-empty: no receipts. o-items: a live item on its full receipt.
    // o-paid: paid. o-part: a paid full receipt, no live item. o-printed: an
    // unpaid printed advance receipt. o-advance: a paid advance receipt only.
    void initTestCase()
    {
        m_bench = std::make_unique<FlowBench>();
        Order paid = order("o-paid");
        paid.is_paid = true;
        m_bench->store(QList<Order>{order("o-empty"), order("o-items"), paid, order("o-part"), order("o-printed"),
                                    order("o-advance")});
        Receipt part = receipt("r-part", "o-part");
        part.is_paid = true;
        Receipt printed = receipt("r-printed", "o-printed", "advance");
        printed.is_printed = true;
        Receipt advance = receipt("r-advance", "o-advance", "advance");
        advance.is_paid = true;
        m_bench->store(QList<Receipt>{receipt("r-items", "o-items"), part, printed, advance});
        m_bench->store(item("i-1", "r-items"));
    }
    void cleanupTestCase() { m_bench.reset(); }
    void init() { m_bench->openShift(); }

    void orderRules_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("message");
        QTest::newRow("remove empty") << 5 << "o-empty" << "";
        QTest::newRow("remove unknown") << 5 << "nope" << "Невалидный заказ";
        QTest::newRow("remove with items") << 5 << "o-items" << "Сначала удалите позиции из заказа";
        QTest::newRow("remove paid") << 5 << "o-paid" << "Заказ оплачен";
        QTest::newRow("remove part paid") << 5 << "o-part" << "Заказ частично оплачен";
        QTest::newRow("remove printed") << 5 << "o-printed" << "В заказе чек ожидает подтверждения";
        QTest::newRow("remove paid advance") << 5 << "o-advance" << "";
        QTest::newRow("remove quoted uuid") << 5 << "o-empty' OR '1'='1" << "Невалидный заказ";
        QTest::newRow("edit with items") << 6 << "o-items" << "";
        QTest::newRow("edit paid") << 6 << "o-paid" << "Заказ оплачен";
        QTest::newRow("edit part paid") << 6 << "o-part" << "Заказ частично оплачен";
        QTest::newRow("edit printed") << 6 << "o-printed" << "В заказе чек ожидает подтверждения";
        QTest::newRow("unknown code") << 16 << "o-empty" << "Неизвестное действие";
        QTest::newRow("negative code") << -1 << "o-empty" << "Неизвестное действие";
    }
    void orderRules()
    {
        QFETCH(int, code);
        QFETCH(QString, uuid);
        QFETCH(QString, message);
        const AccessResult result = check(code, uuid);
        QCOMPARE(result.message, message);
        QCOMPARE(result.allowed, message.isEmpty());
    }

    // Editing without an argument judges the selected order; with the uuid of
    // another order, that order.
    void editJudgesSelectedOrNamed()
    {
        Order paid = order("o-paid");
        paid.is_paid = true;
        m_bench->env().selectedOrder.set(paid);
        QCOMPARE(check(6).message, "Заказ оплачен");
        QVERIFY(check(6, "o-empty").allowed);
        m_bench->env().selectedOrder.set(Order());
        QVERIFY(check(6).allowed);
    }

    void shiftRules_data()
    {
        QTest::addColumn<bool>("opened");
        QTest::addColumn<qint64>("closedAt");
        QTest::addColumn<QString>("create");
        QTest::addColumn<QString>("edit");
        QTest::newRow("open") << true << qint64(0) << "" << "";
        QTest::newRow("closed") << true << qint64(1700000500) << "Смена закрыта" << "Смена закрыта";
        QTest::newRow("none") << false << qint64(0) << "Общая смена еще не открыта" << "";
    }
    void shiftRules()
    {
        QFETCH(bool, opened);
        QFETCH(qint64, closedAt);
        QFETCH(QString, create);
        QFETCH(QString, edit);
        if (!opened)
            m_bench->env().generalShift.set(Shift());
        else if (closedAt != 0)
            m_bench->closeShift(closedAt);
        QCOMPARE(check(9).message, create);
        QCOMPARE(check(9).allowed, create.isEmpty());
        QCOMPARE(check(6, "o-empty").message, edit);
        QCOMPARE(check(5, "o-empty").message, edit);
    }
};

QTEST_GUILESS_MAIN(TestBusinessAccessService)
#include "tst_businessaccessservice.moc"
