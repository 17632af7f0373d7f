#include "appcore/appenv.h"
#include "entities/client.h"
#include "entities/orderstatus.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemstatusat.h"
#include "entities/receiptpayment.h"
#include "logic/logicservice.h"
#include "orderfixture.h"
#include "queryresults.h"
#include "testdatabase.h"

#include <QTest>

#include <functional>
#include <memory>

using namespace QueryResults;

class TestLogicService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { m_db = OrderFixture::standardDatabase(); }
    void cleanupTestCase() { m_db.reset(); }

    // An empty uuid selects the current general shift; any other uuid itself.
    void shiftLogicOrCurrent_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("bound");
        QTest::newRow("current shift") << "shift-1"
                                       << ""
                                       << "shift-1";
        QTest::newRow("other shift") << "shift-1"
                                     << "shift-2"
                                     << "shift-2";
        QTest::newRow("no shift open") << ""
                                       << ""
                                       << "";
        QTest::newRow("a shift that is not stored") << ""
                                                    << "shift-9"
                                                    << "shift-9";
    }
    void shiftLogicOrCurrent()
    {
        QFETCH(QString, current);
        QFETCH(QString, asked);
        QFETCH(QString, bound);
        AppEnv env;
        Shift shift;
        shift.setUuid(current);
        env.generalShift.set(shift);
        const LogicService logic(&env);
        const ShiftLogic shiftLogic = logic.shiftLogicOrCurrent(asked);
        QCOMPARE(shiftLogic.uuid(), bound);
        const Shift stored = shiftLogic.shift().result();
        QCOMPARE(stored.uuidValue(), bound == "shift-9" ? QString() : bound);
        if (!bound.isEmpty() && bound != "shift-9")
            QCOMPARE(stored.number, bound == "shift-1" ? 1 : 2);
        // The plain accessor never looks at the current shift.
        QCOMPARE(logic.shiftLogic(asked).uuid(), asked);
    }

    void withoutEnvironment()
    {
        const LogicService logic;
        QCOMPARE(logic.shiftLogicOrCurrent("").uuid(), QString());
        QCOMPARE(logic.shiftLogicOrCurrent("shift-2").shift().result().uuidValue(), QString("shift-2"));
    }

    // Each accessor binds its object to its argument: the object finds the
    // row of that uuid, and with an empty uuid the default entity.
    void accessorsBindTheirArgument_data()
    {
        QTest::addColumn<QString>("accessor");
        QTest::addColumn<QString>("uuid");
        for (const char *accessor : {"orderLogic", "receiptLogic", "receiptItemLogic", "receiptPaymentLogic",
                                     "receiptItemStatusAtlLogic", "shiftLogic", "shiftLogicOrCurrent"}) {
            QTest::addRow("%s, empty", accessor) << accessor << QString();
        }
        QTest::newRow("orderLogic") << "orderLogic"
                                    << "order-1";
        QTest::newRow("receiptLogic") << "receiptLogic"
                                      << "r1-full-open";
        QTest::newRow("receiptItemLogic") << "receiptItemLogic"
                                          << "i-tea";
        QTest::newRow("receiptPaymentLogic") << "receiptPaymentLogic"
                                             << "p-advance";
        QTest::newRow("receiptItemStatusAtlLogic") << "receiptItemStatusAtlLogic"
                                                   << "rsa-1";
        QTest::newRow("shiftLogic") << "shiftLogic"
                                    << "shift-2";
        QTest::newRow("shiftLogicOrCurrent") << "shiftLogicOrCurrent"
                                             << "shift-2";
    }
    void accessorsBindTheirArgument()
    {
        QFETCH(QString, accessor);
        QFETCH(QString, uuid);
        const LogicService l;
        const QHash<QString, std::function<QStringList()>> lookups{
            {"orderLogic", [&] { return uuids(l.orderLogic(uuid).order()); }},
            {"receiptLogic", [&] { return uuids(l.receiptLogic(uuid).receipt()); }},
            {"receiptItemLogic", [&] { return uuids(l.receiptItemLogic(uuid).item()); }},
            {"receiptPaymentLogic", [&] { return uuids(l.receiptPaymentLogic(uuid).receiptPayment()); }},
            {"receiptItemStatusAtlLogic", [&] { return uuids(l.receiptItemStatusAtlLogic(uuid).itemStatusAt()); }},
            {"shiftLogic", [&] { return uuids(l.shiftLogic(uuid).shift()); }},
            {"shiftLogicOrCurrent", [&] { return uuids(l.shiftLogicOrCurrent(uuid).shift()); }},
        };
        QCOMPARE(lookups.value(accessor)(), uuid.isEmpty() ? QStringList() : QStringList{uuid});
    }

    void accessorsOfOtherQueries()
    {
        const LogicService logic;
        QCOMPARE(logic.orderStatusLogic("cooking").orderStatus().result().id, 3);
        QCOMPARE(logic.menuLogic(14).id(), 14);
        QCOMPARE(logic.tapLogic("7").tapId(), QString("7"));
        QCOMPARE(logic.tableBookingLogic("tb-1").uuid(), QString("tb-1"));
        QCOMPARE(logic.clientLogic("client-1").client().result().uuidValue(), QString());
    }

    void runAndStopDoNothing()
    {
        LogicService logic;
        logic.run();
        logic.stop();
        QCOMPARE(logic.orderLogic("order-1").order().result().uuidValue(), QString("order-1"));
    }

private:
    std::unique_ptr<TestDatabase> m_db;
};

QTEST_GUILESS_MAIN(TestLogicService)
#include "tst_logicservice.moc"
