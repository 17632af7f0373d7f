/*
 * Checks that the objects handed out by LogicService are bound to the argument given, by running
 * their queries against the standard order database. Most checks go from accessor to logic object
 * to query, then compare the uuid or id of the record that comes back. The choice between an asked
 * shift and the current one is tested with an environment and without one. The database is created
 * before the first test and held until the last, although no test names it directly.
 */
#include "appcore/appenv.h"
#include "entities/client.h"
#include "entities/menu.h"
#include "entities/nomenclature.h"
#include "entities/orderstatus.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemstatusat.h"
#include "entities/receiptpayment.h"
#include "entities/shift.h"
#include "entities/tablebookingtotable.h"
#include "logic/logicservice.h"
#include "orderfixture.h"
#include "queryresults.h"
#include "testcaseregistry.h"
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
        // Here current is the open general shift, asked is the argument, and bound is the uuid the
        // returned object must carry. With shift-1 current, asking for "" gives shift-1 and asking
        // for shift-2 gives shift-2.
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
        // Declared before the service, which keeps a pointer to it, so it is destroyed after the
        // service.
        AppEnv env;
        Shift shift;
        shift.setUuid(current);
        env.generalShift.set(shift);
        const LogicService logic(&env);
        const ShiftLogic shiftLogic = logic.shiftLogicOrCurrent(asked);
        // The binding is checked apart from the read: shift-9 is kept as the uuid even though no
        // such row exists.
        QCOMPARE(shiftLogic.uuid(), bound);
        const Shift stored = shiftLogic.shift().result();
        // An unknown shift reads as an empty record, so its uuid comes back empty instead of as
        // shift-9.
        QCOMPARE(stored.uuidValue(), bound == "shift-9" ? QString() : bound);
        // The number proves that the stored row was loaded and not just the uuid echoed back. It
        // is skipped where there is no row to load.
        if (!bound.isEmpty() && bound != "shift-9")
            QCOMPARE(stored.number, bound == "shift-1" ? 1 : 2);
        // The plain accessor never looks at the current shift.
        QCOMPARE(logic.shiftLogic(asked).uuid(), asked);
    }

    void withoutEnvironment()
    {
        // With no environment there is no current shift to fall back on, so an empty argument
        // stays empty, while an explicit uuid is still looked up.
        const LogicService logic;
        QCOMPARE(logic.shiftLogicOrCurrent("").uuid(), QString());
        QCOMPARE(logic.shiftLogicOrCurrent("shift-2").shift().result().uuidValue(), QString("shift-2"));
    }

    // Each accessor binds its object to its argument: the object finds the
    // row of that uuid and no other; an empty uuid, or the uuid with SQL
    // appended, finds nothing (the argument is a bound value, never SQL). The
    // service's start and stop leave the accessors working.
    void accessorsBindTheirArgument_data()
    {
        // The accessor column is the key into the lookup table of the test below, so the two
        // spellings must agree.
        QTest::addColumn<QString>("accessor");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("other");
        QTest::newRow("orderLogic") << "orderLogic" << "order-1" << "order-2";
        QTest::newRow("receiptLogic") << "receiptLogic" << "r1-full-open" << "rg-full";
        QTest::newRow("receiptItemLogic") << "receiptItemLogic" << "i-tea" << "i-soup";
        QTest::newRow("receiptPaymentLogic") << "receiptPaymentLogic" << "p-advance" << "p-full-open";
        // Both columns name the same row, so for this accessor the second lookup repeats the
        // first.
        QTest::newRow("receiptItemStatusAtlLogic") << "receiptItemStatusAtlLogic" << "rsa-1" << "rsa-1";
        QTest::newRow("shiftLogic") << "shiftLogic" << "shift-2" << "shift-1";
        QTest::newRow("shiftLogicOrCurrent") << "shiftLogicOrCurrent" << "shift-2" << "shift-1";
    }
    void accessorsBindTheirArgument()
    {
        QFETCH(QString, accessor);
        QFETCH(QString, uuid);
        QFETCH(QString, other);
        // Built without an environment, which is why shiftLogicOrCurrent can share the expectation
        // that an empty uuid finds nothing.
        LogicService l;
        l.run();
        l.stop();
        // Gives accessors with different return types one shape, from a uuid to the list of uuids
        // found, so that one set of checks covers them all. The lambdas hold the service by
        // reference and must not outlive it.
        const QHash<QString, std::function<QStringList(const QString &)>> lookups{
            {"orderLogic", [&](const QString &u) { return uuids(l.orderLogic(u).order()); }},
            {"receiptLogic", [&](const QString &u) { return uuids(l.receiptLogic(u).receipt()); }},
            {"receiptItemLogic", [&](const QString &u) { return uuids(l.receiptItemLogic(u).item()); }},
            {"receiptPaymentLogic", [&](const QString &u) { return uuids(l.receiptPaymentLogic(u).receiptPayment()); }},
            {"receiptItemStatusAtlLogic",
             [&](const QString &u) { return uuids(l.receiptItemStatusAtlLogic(u).itemStatusAt()); }},
            {"shiftLogic", [&](const QString &u) { return uuids(l.shiftLogic(u).shift()); }},
            {"shiftLogicOrCurrent", [&](const QString &u) { return uuids(l.shiftLogicOrCurrent(u).shift()); }},
        };
        // A name missing from the table would yield an empty std::function, and calling that
        // throws.
        const auto lookup = lookups.value(accessor);
        // Comparing whole lists also rules out extra rows, not just a missing one.
        QCOMPARE(lookup(uuid), QStringList{uuid});
        QCOMPARE(lookup(other), QStringList{other});
        QCOMPARE(lookup(QString()), QStringList());
        QCOMPARE(lookup(uuid + "' OR '1'='1"), QStringList());
        QCOMPARE(lookup("nobody"), QStringList());
    }

    // The accessors of the other queries find what their argument names, and
    // the empty record for what is not stored.
    void accessorsOfOtherQueries()
    {
        const LogicService logic;
        QCOMPARE(logic.orderStatusLogic("cooking").orderStatus().result().id, 3);
        QCOMPARE(logic.orderStatusLogic("packaged").orderStatus().result().id, 5);
        QCOMPARE(logic.orderStatusLogic("given").orderStatus().result().id, 0);
        // The menu entry and its nomenclature have separate ids: entry 14 leads to 5 and entry 10
        // to 6, so returning the menu id by mistake would be caught.
        QCOMPARE(logic.menuLogic(14).menu().result().id, 14);
        QCOMPARE(logic.menuLogic(14).nomenclature().result().id, 5);
        QCOMPARE(logic.menuLogic(10).nomenclature().result().id, 6);
        QCOMPARE(logic.menuLogic(99).menu().result().id, 0);
        // Pasted into SQL, the added condition would hold for every row, so a size of 0 shows it
        // was compared as plain text.
        QCOMPARE(logic.tableBookingLogic("tb-1' OR '1'='1").tableBookingsToTable().result().size(), 0);
        QCOMPARE(logic.clientLogic("client-1' OR '1'='1").client().result().uuidValue(), QString());
    }

private:
    // Owned here but released in cleanupTestCase, so the database goes away before the test object
    // does.
    std::unique_ptr<TestDatabase> m_db;
};

KV_TEST_GUILESS_MAIN(TestLogicService)
#include "tst_logicservice.moc"
