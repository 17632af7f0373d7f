/*
 * Tests the n-plus-one promotion arithmetic at two levels. Two tests feed hand-built promotions,
 * receipt lines and state straight to the counting and due functions, while the other two go
 * through the math service over seeded tables. The bench is rebuilt around each test, so rows
 * inserted by one test are not seen by the next. Service calls that need stored data run through a
 * pool helper, and their results are compared back in the test.
 */
#include "appcore/appcore.h"
#include "entities/discount.h"
#include "entities/nplusonetoclient.h"
#include "flowbench.h"
#include "flowrecords.h"
#include "futurewait.h"
#include "menuseed.h"
#include "services/mathcore/mathcoreservice.h"
#include "testcaseregistry.h"

#include <QTest>

using namespace FlowRecords;

namespace {

// The quantity is cut to a whole number by the int cast. The uuid follows the id, so promotion 5
// becomes d-5, the same form the seeded counters are matched by.
Discount promotion(int id, double n, bool active, bool toAll = false)
{
    Discount discount;
    discount.id = id;
    discount.uuid = QStringLiteral("d-%1").arg(id);
    discount.type = QStringLiteral("n_plus_one");
    discount.n_plus_one_quantity = int(n);
    discount.is_active = active;
    discount.is_to_all = toAll;
    return discount;
}

// The line id is built from position, recipe and rewarded promotion, but not from quantity. Two
// lines that differ only in quantity therefore share an id, while a bought line (l-7-0-0) and its
// reward (l-7-0-5) stay separate when stored.
ReceiptItem line(int menuId, double quantity, int recipeId = 0, int rewardOf = 0)
{
    ReceiptItem item = FlowRecords::item(QStringLiteral("l-%1-%2-%3").arg(menuId).arg(recipeId).arg(rewardOf),
                                         "r-1", QStringLiteral("pending"), menuId);
    item.quantity = quantity;
    item.recipe_id = recipeId;
    item.discount_id = rewardOf;
    return item;
}

} // namespace

// Which units count toward which promotion, when a client is due a reward, and
// the counter rows a sale or a return gives.
class TestPromotionCounters : public QObject
{
    Q_OBJECT
    std::unique_ptr<FlowBench> m_bench;

    // Dereferences the bench, so it may be used only between init and cleanup.
    MathCoreService &math() { return *m_bench->core().appServices().mathCoreService; }
    void exec(const QString &sql, const QVariantList &binds = {}) { m_bench->exec(sql, binds); }

    // A sign of 1 asks for the counters after a sale, -1 for those after a return. The lambda may
    // capture by reference because its result is needed before this function can return.
    QList<NPlusOneToClient> counters(const QString &client, const QList<ReceiptItem> &items, int sign)
    {
        return runOnPool([&] { return math().nPlusOneToClients(client, items, sign); });
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and before each data row.
    void init()
    {
        m_bench = std::make_unique<FlowBench>();
        // Position 7 belongs to active promotion 5 and position 8 to inactive promotion 6, so a
        // line's position alone decides which case a test exercises.
        for (const QString &sql : MenuSeed::split({MenuSeed::menu(7, 1), MenuSeed::menu(8, 2),
                                                   MenuSeed::discount(5, "'g-5'", "2", "is_active = 1"),
                                                   MenuSeed::discount(6, "'g-6'", "2", "is_active = 0"),
                                                   MenuSeed::rule("mgr-1", 7, "g-5", "menu"),
                                                   MenuSeed::rule("mgr-2", 8, "g-6", "menu")}))
            exec(sql);
        exec("INSERT INTO client (uuid, is_active, is_male) VALUES ('c-1', 1, 1)");
    }
    void cleanup() { m_bench.reset(); }

    void quantities()
    {
        const QMap<int, Discount> promotions{{5, promotion(5, 2, true)}, {6, promotion(6, 2, false)},
                                             {9, promotion(9, 3, true, true)}};
        // Keys are position id, a dash, then recipe id, with 0 for a line without a recipe.
        const QMultiMap<QString, int> positions{{"7-0", 5}, {"8-0", 6}, {"8-4", 5}};
        // Bought units of position 7; a reward line of 5 counts as a reward only,
        // and as a purchase toward the to-all promotion 9.
        QCOMPARE(promotionQuantities({line(7, 3), line(7, 1, 0, 5)}, promotions, positions),
                 (PromotionQuantities{{5, {3, 1}}, {9, {4, 0}}}));
        // An inactive promotion's positions and rewards do not count.
        QCOMPARE(promotionQuantities({line(8, 2), line(8, 1, 0, 6)}, promotions, positions),
                 (PromotionQuantities{{9, {3, 0}}}));
        // A rule keyed with recipe 4 counts lines of that recipe only.
        QCOMPARE(promotionQuantities({line(8, 2, 4)}, {{5, promotion(5, 2, true)}}, positions),
                 (PromotionQuantities{{5, {2, 0}}}));
        // Recipe 3 gives key 8-3, which has no entry, so nothing is counted.
        QVERIFY(promotionQuantities({line(8, 2, 3)}, {{5, promotion(5, 2, true)}}, positions).isEmpty());
    }

    // A reward is due when bought plus remain reaches N times (rewards + 1). In the third row 5 +
    // 1 = 6 meets 3 * 2, while in the second 2 + 1 = 3 falls short of 6.
    void due_data()
    {
        QTest::addColumn<double>("n");
        QTest::addColumn<double>("bought");
        QTest::addColumn<double>("rewards");
        QTest::addColumn<double>("remain");
        QTest::addColumn<bool>("due");
        QTest::newRow("N 3, B 2, W 0, R 1") << 3.0 << 2.0 << 0.0 << 1.0 << true;
        QTest::newRow("one reward already") << 3.0 << 2.0 << 1.0 << 1.0 << false;
        QTest::newRow("enough for the second") << 3.0 << 5.0 << 1.0 << 1.0 << true;
        QTest::newRow("N 0 is never due") << 0.0 << 9.0 << 0.0 << 9.0 << false;
    }
    void due()
    {
        QFETCH(double, n);
        QFETCH(double, bought);
        QFETCH(double, rewards);
        QFETCH(double, remain);
        PromotionState state;
        state.quantities.insert(5, {bought, rewards});
        state.remains.insert(5, remain);
        QTEST(isPromotionDue(5, n, state), "due");
    }

    void saleAndReturn()
    {
        // Three units for a client without a counter: a new row.
        const QList<NPlusOneToClient> sale = counters("c-1", {line(7, 3)}, 1);
        // A failed QCOMPARE leaves the function, so this size check has to precede the calls to
        // first().
        QCOMPARE(sale.size(), 1);
        QCOMPARE(sale.first().discount_uuid, "d-5");
        QCOMPARE(sale.first().client_uuid, "c-1");
        QCOMPARE(sale.first().total_quantity, 3.0);
        QCOMPARE(sale.first().remain_quantity, 3.0);
        QVERIFY(!sale.first().uuid.isEmpty());
        QCOMPARE(sale.first().created_at, sale.first().updated_at);
        QVERIFY(sale.first().created_at.endsWith('Z'));

        // Two bought and one reward on a stored row with 1 remaining.
        exec("INSERT INTO n_plus_one_to_client (uuid, discount_uuid, client_uuid, total_quantity, remain_quantity, "
             "created_at) VALUES ('n-1', 'd-5', 'c-1', 10, 1, 't')");
        const QList<ReceiptItem> visit{line(7, 2), line(7, 1, 0, 5)};
        // value(0) yields a default row if the list is empty, so a missing counter fails the
        // comparisons below instead of reading out of range.
        const NPlusOneToClient after = counters("c-1", visit, 1).value(0);
        QCOMPARE(after.uuid, "n-1");
        // The total grows by bought units only: 10 + 2 = 12. The remainder also pays for the
        // reward: 1 + 2 - 2 * 1 = 1.
        QCOMPARE(after.total_quantity, 12.0);
        QCOMPARE(after.remain_quantity, 1.0);
        QCOMPARE(after.created_at, "t");
        // The sale above was only calculated, so the stored row still holds 10 and 1. The return
        // gives 10 - 2 = 8 and 1 - 2 + 2 = 1.
        const NPlusOneToClient back = counters("c-1", visit, -1).value(0);
        QCOMPARE(back.total_quantity, 8.0);
        QCOMPARE(back.remain_quantity, 1.0);

        // A return without rewards for a client without a row creates none.
        exec("DELETE FROM n_plus_one_to_client");
        QVERIFY(counters("c-1", {line(7, 2)}, -1).isEmpty());
        QVERIFY(counters("c-404", {line(7, 2)}, 1).isEmpty());
        QVERIFY(counters("c-1' OR '1'='1", {line(7, 2)}, 1).isEmpty());
        QVERIFY(counters("", {line(7, 2)}, 1).isEmpty());
        QVERIFY(counters("c-1", {}, 1).isEmpty());
        QVERIFY(counters("c-1", {line(8, 5)}, 1).isEmpty()); // only an inactive promotion
    }

    void promotionCondition()
    {
        Order order = FlowRecords::order("o-1");
        order.client_uuid = "c-1";
        m_bench->store(order);
        m_bench->store(receipt("r-1", "o-1"));
        m_bench->store(QList<ReceiptItem>{line(7, 2)});
        exec("INSERT INTO n_plus_one_to_client (uuid, discount_uuid, client_uuid, total_quantity, remain_quantity, "
             "created_at) VALUES ('n-1', 'd-5', 'c-1', 10, 1, 't')");
        // The order asked about decides, not the selection here.
        m_bench->store(FlowRecords::order("o-other"));
        // Selects a different order from the one asked about, so an answer taken from the
        // selection would fail the checks on o-1.
        m_bench->env().selectedOrder.set(FlowRecords::order("o-other"));
        // With the flag off, or with promotion id 0, the condition holds without any reward being
        // due.
        QVERIFY(math().checkPromotionCondition(false, 5, "o-1"));
        QVERIFY(math().checkPromotionCondition(true, 0, "o-1"));
        QVERIFY(runOnPool([&] { return math().checkPromotionCondition(true, 5, "o-1"); })); // 2 + 1 >= 2
        QVERIFY(!runOnPool([&] { return math().checkPromotionCondition(true, 5, "o-other"); }));
        QVERIFY(!runOnPool([&] { return math().checkPromotionCondition(true, 5, ""); }));
        // Swaps the selection to the order that is due; o-other must still be refused.
        m_bench->env().selectedOrder.set(order);
        QVERIFY(!runOnPool([&] { return math().checkPromotionCondition(true, 5, "o-other"); }));
        const PromotionState state = runOnPool([&] { return math().promotionState("o-1", "c-1"); });
        QCOMPARE(state.remains, (QMap<int, double>{{5, 1.0}}));
        QCOMPARE(state.quantities.value(5).first, 2.0);
        // The reward raises the threshold to 2 * (1 + 1) = 4, while bought plus remain stays at 3.
        m_bench->store(QList<ReceiptItem>{line(7, 1, 0, 5)});
        QVERIFY(!runOnPool([&] { return math().checkPromotionCondition(true, 5, "o-1"); })); // 3 < 4
        QVERIFY(!runOnPool([&] { return math().checkPromotionCondition(true, 404, "o-1"); }));

        const QList<NPlusOneToClient> stored =
            runOnPool([&] { return math().storedPromotionCounters("c-1", {line(7, 1)}); });
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().uuid, "n-1");
    }
};

// The moc include after this is needed because the Q_OBJECT class is defined in a source file.
KV_TEST_GUILESS_MAIN(TestPromotionCounters)
#include "tst_promotioncounters.moc"
