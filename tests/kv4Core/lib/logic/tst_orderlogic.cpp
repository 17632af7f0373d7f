/*
 * Checks the queries of a single order against one shared database: receipts, payments, items,
 * returns, keg actions, bookings and yes-or-no questions. Most checks are entries in two tables,
 * one for lists of uuids and one for single values; an entry holds a name, a lambda that runs the
 * query and the expected answer. The slots after them cover orders without receipts, column
 * mix-ups in joined rows, deletion marks and calls from a pool thread. The last test replaces the
 * shared database with its own, so it has to stay behind the tests that need the shared one.
 */
#include "entities/keg.h"
#include "entities/kegaction.h"
#include "entities/order.h"
#include "entities/orderdelivery.h"
#include "entities/receipt.h"
#include "entities/receiptfiscal.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "entities/receiptpayment.h"
#include "entities/tablebooking.h"
#include "futurewait.h"
#include "logic/logicservice.h"
#include "logic/receipttypes.h"
#include "orderfixture.h"
#include "queryresults.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include <QTest>

#include <functional>
#include <memory>

using namespace QueryResults;

namespace {

// Returns the OrderLogic by value. In the lambdas below this temporary lives until the helper
// around the query has returned, so it outlasts the reading of the result.
OrderLogic order(const LogicService &l, const char *uuid)
{
    return l.orderLogic(QString::fromLatin1(uuid));
}

// receipts, listPayment and items accept one type as well as a list, so the empty list needs its
// type spelled out to select the list form.
const QList<QString> noTypes;

// Read against the shared picture of orderfixture.cpp.
const QList<RowCase> &rowCases()
{
    // order-ghost has receipts but no order row, and it shows which queries need that row.
    // receipts, items, kegActions and kegs return nothing for it, while receiptsWithoutShift finds
    // rg-full and receiptItemRecipeChange finds rc-g. A join with the order table added or dropped
    // in a query changes these cases. Expected uuids stand in result order, and repeats count:
    // keg-1 appears twice because two actions belong to it.
    static const QList<RowCase> cases{
        {"order", [](auto &l) { return uuids(order(l, "order-1").order()); }, {"order-1"}},
        {"order deleted", [](auto &l) { return uuids(order(l, "order-deleted").order()); }, {"order-deleted"}},
        {"order missing", [](auto &l) { return uuids(order(l, "order-none").order()); }, {}},
        {"receipts of a type",
         [](auto &l) { return uuids(order(l, "order-1").receipts(ReceiptTypes::full)); },
         {"r1-full-paid", "r1-full-open", "r1-full-draft"}},
        {"receipts of types",
         [](auto &l) {
             // The three sale receipts come before the advance. The currentReceipts cases below
             // divide the same three by printed and paid: open is printed and unpaid, paid is
             // both, and draft is not printed.
             return uuids(order(l, "order-1").receipts(QList<QString>{"full", "advance"}));
         },
         {"r1-full-paid", "r1-full-open", "r1-full-draft", "r1-advance"}},
        {"receipts of no type", [](auto &l) { return uuids(order(l, "order-1").receipts(noTypes)); }, {}},
        {"receipts need the order row", [](auto &l) { return uuids(order(l, "order-ghost").receipts("full")); }, {}},
        {"current printed unpaid",
         [](auto &l) { return uuids(order(l, "order-1").currentReceipts("full", true, false)); },
         {"r1-full-open"}},
        {"current printed paid",
         [](auto &l) { return uuids(order(l, "order-1").currentReceipts("full", true, true)); },
         {"r1-full-paid"}},
        {"current not printed",
         [](auto &l) { return uuids(order(l, "order-1").currentReceipts("full", false, false)); },
         {"r1-full-draft"}},
        {"without shift: NULL and empty",
         [](auto &l) { return uuids(order(l, "order-2").receiptsWithoutShift()); },
         {"r2-pre-open", "r2-pre-empty"}},
        {"without shift: paid or with a shift left out",
         [](auto &l) { return uuids(order(l, "order-1").receiptsWithoutShift()); },
         {}},
        {"without shift: no order row needed",
         [](auto &l) { return uuids(order(l, "order-ghost").receiptsWithoutShift()); },
         {"rg-full"}},
        {"last receipt",
         [](auto &l) { return uuids(order(l, "order-1").lastReceipt("full", "le-1", "osn")); },
         {"r1-full-open"}},
        {"last receipt of empty legal entity and taxation",
         [](auto &l) { return uuids(order(l, "order-1").lastReceipt("full", QString(), "")); },
         {"r1-full-draft"}},
        {"last receipt none",
         [](auto &l) { return uuids(order(l, "order-1").lastReceipt("return", "le-2", "osn")); },
         {}},
        {"fiscal of live receipts",
         [](auto &l) { return uuids(order(l, "order-1").receiptsFiscal("full")); },
         {"f-1", "f-2"}},
        {"fiscal of returns", [](auto &l) { return uuids(order(l, "order-1").receiptsFiscal("return")); }, {"f-4"}},
        {"payments of types (deleted receipt's too)",
         [](auto &l) { return uuids(order(l, "order-1").listPayment(QList<QString>{"full"})); },
         {"p-full-paid", "p-full-open", "p-full-deleted-rcpt"}},
        {"payments of a type",
         [](auto &l) { return uuids(order(l, "order-1").listPayment(ReceiptTypes::full)); },
         {"p-full-paid", "p-full-open", "p-full-deleted-rcpt"}},
        {"payments of advances",
         [](auto &l) {
             // Payments are found even when their receipt is deleted. That is why the cases above
             // expect p-full-deleted-rcpt, although receipts of type full does not list the
             // deleted receipt.
             return uuids(order(l, "order-1").listPayment(QList<QString>{"advance", "pre_payment"}));
         },
         {"p-advance", "p-prepay"}},
        {"payments of no type", [](auto &l) { return uuids(order(l, "order-1").listPayment(noTypes)); }, {}},
        {"delivery, deleted or not", [](auto &l) { return uuids(order(l, "order-1").delivery()); }, {"d-1"}},
        {"no delivery", [](auto &l) { return uuids(order(l, "order-2").delivery()); }, {}},
        {"live booking", [](auto &l) { return uuids(order(l, "order-1").tableBooking()); }, {"tb-1"}},
        {"only a deleted booking", [](auto &l) { return uuids(order(l, "order-2").tableBooking()); }, {}},
        {"items of a type",
         [](auto &l) { return uuids(order(l, "order-1").items("full")); },
         {"i-soup", "i-steak", "i-tea", "i-vodka", "i-tea-2", "i-bread"}},
        {"items of paid receipts",
         [](auto &l) { return uuids(order(l, "order-1").items("full", true)); },
         {"i-soup", "i-steak"}},
        {"items of unpaid receipts",
         [](auto &l) { return uuids(order(l, "order-1").items("full", false)); },
         {"i-tea", "i-vodka", "i-tea-2", "i-bread"}},
        {"items of the payment types",
         [](auto &l) { return uuids(order(l, "order-1").items(paymentReceiptTypes())); },
         {"i-soup", "i-steak", "i-tea", "i-vodka", "i-tea-2", "i-bread", "i-cake"}},
        {"items of no type", [](auto &l) { return uuids(order(l, "order-1").items(noTypes)); }, {}},
        {"items need the order row", [](auto &l) { return uuids(order(l, "order-ghost").items("full")); }, {}},
        {"items of a menu position, any recipe",
         [](auto &l) { return uuids(order(l, "order-1").itemsByMenuId(10, 0)); },
         {"i-soup", "i-tea", "i-tea-2", "i-soup-back"}},
        {"items of a menu position and recipe",
         [](auto &l) { return uuids(order(l, "order-1").itemsByMenuId(10, 7)); },
         {"i-tea"}},
        {"not returned (also by another order's line)",
         [](auto &l) { return uuids(order(l, "order-1").notReturnItems({"full"})); },
         {"i-steak", "i-vodka", "i-tea-2", "i-bread"}},
        {"not returned return lines",
         [](auto &l) { return uuids(order(l, "order-1").notReturnItems({"return"})); },
         {"i-soup-back"}},
        {"not returned prepayments",
         [](auto &l) { return uuids(order(l, "order-2").notReturnItems({"pre_payment"})); },
         {"i2-juice", "i2-salad"}},
        {"promo items of an order with a client",
         [](auto &l) { return uuids(order(l, "order-1").promoItems()); },
         {"i-tea", "i-vodka", "i-tea-2", "i-bread"}},
        {"promo items of an order without a client",
         [](auto &l) { return uuids(order(l, "order-2").promoItems()); },
         {"i2-fries", "i2-back-tea", "i2-cola"}},
        {"recipe changes",
         [](auto &l) { return uuids(order(l, "order-1").receiptItemRecipeChange()); },
         {"rc-1", "rc-4"}},
        {"recipe changes without the order row",
         [](auto &l) { return uuids(order(l, "order-ghost").receiptItemRecipeChange()); },
         {"rc-g"}},
        {"keg actions", [](auto &l) { return uuids(order(l, "order-1").kegActions()); }, {"ka-1", "ka-2"}},
        {"keg actions need the order row", [](auto &l) { return uuids(order(l, "order-ghost").kegActions()); }, {}},
        {"kegs, once per action", [](auto &l) { return uuids(order(l, "order-1").kegs()); }, {"keg-1", "keg-1"}},
        {"kegs need the order row", [](auto &l) { return uuids(order(l, "order-ghost").kegs()); }, {}},
        {"advance receipts",
         [](auto &l) { return uuids(order(l, "order-1").advanceReceipts("le-1", "osn", 5000)); },
         {"r1-advance", "r1-prepay"},
         true},
    };
    // Some entries must change together. The paid items (2) and the unpaid ones (4) make up the
    // six items of type full, and notReturnItems gives those six without i-soup and i-tea. The
    // payment types add i-cake to the same six.
    return cases;
}

// Single answers for the same orders. Here too the ghost order separates the queries: anyItemUuid
// and isClosedOrder work from its receipts alone, while haveIsAgeRestrictedMenus says false
// without the order row.
const QList<ValueCase> &valueCases()
{
    // Deleted rows are treated differently by question: a deleted item still makes order-3
    // age-restricted, and anyReceiptUuid can name a deleted receipt, but a deleted item is no item
    // for work. receiptItemCount also changes its basis: order-1 counts the six items of its sale
    // receipts, whereas order-2 and order-3, lacking a shift, count items of unpaid prepayments.
    static const QList<ValueCase> cases{
        {"newest item of a menu position", [](auto &l) { return value(order(l, "order-1").anyItemUuid(10)); },
         QString("i-soup-back")},
        {"item of a menu position without the order row",
         [](auto &l) { return value(order(l, "order-ghost").anyItemUuid(10)); }, QString("ig-water")},
        {"receipt of a menu position", [](auto &l) { return value(order(l, "order-1").anyReceiptUuid(11)); },
         QString("r1-full-paid")},
        {"receipt of a menu position, deleted receipt",
         [](auto &l) { return value(order(l, "order-1").anyReceiptUuid(12)); }, QString("r1-full-deleted")},
        {"age-restricted", [](auto &l) { return value(order(l, "order-1").haveIsAgeRestrictedMenus()); }, true},
        {"age-restricted deleted item", [](auto &l) { return value(order(l, "order-3").haveIsAgeRestrictedMenus()); },
         true},
        {"age-restricted needs the order row",
         [](auto &l) { return value(order(l, "order-ghost").haveIsAgeRestrictedMenus()); }, false},
        {"items for work", [](auto &l) { return value(order(l, "order-1").haveItemsForWork()); }, true},
        {"no items for work (deleted, or no department)",
         [](auto &l) { return value(order(l, "order-3").haveItemsForWork()); }, false},
        {"items in work", [](auto &l) { return value(order(l, "order-1").haveItemsInWork()); }, true},
        {"no items in work", [](auto &l) { return value(order(l, "order-2").haveItemsInWork()); }, false},
        {"open sale receipt", [](auto &l) { return value(order(l, "order-1").isClosedOrder()); }, false},
        {"only prepayments", [](auto &l) { return value(order(l, "order-3").isClosedOrder()); }, true},
        {"open sale receipt without the order row",
         [](auto &l) { return value(order(l, "order-ghost").isClosedOrder()); }, false},
        {"items of sale receipts once there is a shift",
         [](auto &l) { return value(order(l, "order-1").receiptItemCount()); }, 6},
        {"items of unpaid prepayments without a shift",
         [](auto &l) { return value(order(l, "order-2").receiptItemCount()); }, 1},
        {"items of unpaid prepayments with an empty shift (deleted receipt's too)",
         [](auto &l) { return value(order(l, "order-3").receiptItemCount()); }, 1},
        {"advance offset", [](auto &l) { return value(order(l, "order-1").advanceOffsetAmount("le-1", "osn", "")); },
         500},
        {"advance offset for the paid receipt",
         [](auto &l) { return value(order(l, "order-1").advanceOffsetAmount("le-1", "osn", "r1-full-paid")); }, 500},
    };
    // The list is a static local, built on the first call and alive until the program ends, so the
    // reference stays valid and an index means the same entry in the _data slot and in the test.
    return cases;
}

} // namespace

// The slots run in the order they are declared, and that order matters here: the shared database
// made at the start is gone once the last test has begun.
class TestOrderLogic : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { m_db = OrderFixture::standardDatabase(); }
    void cleanupTestCase() { m_db.reset(); }

    // The table holds only an index for each case, because the lambda and the expected list stay
    // in rowCases(). The test slot uses the index to look the case up again.
    void rows_data() { addCases(rowCases()); }
    void rows()
    {
        QFETCH(int, index);
        check(rowCases().at(index), m_logic);
    }

    void values_data() { addCases(valueCases()); }
    void values()
    {
        QFETCH(int, index);
        // Runs the stored query against m_logic and compares it with the expected value kept in
        // the same entry.
        check(valueCases().at(index), m_logic);
    }

    // An order that has no receipts, or no row at all.
    void orderWithoutReceipts_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::newRow("stored, no receipts") << "order-deleted";
        QTest::newRow("no row") << "order-none";
        QTest::newRow("empty uuid") << "";
    }
    // With nothing to look at, each query must still finish with a neutral answer instead of
    // failing. An order-deleted row that exists and an order-none row that does not are expected
    // to give the same answers.
    void orderWithoutReceipts()
    {
        QFETCH(QString, uuid);
        const OrderLogic logic = m_logic.orderLogic(uuid);
        QCOMPARE(logic.haveIsAgeRestrictedMenus().result(), false);
        QCOMPARE(logic.haveItemsForWork().result(), false);
        QCOMPARE(logic.haveItemsInWork().result(), false);
        // An order counts as closed when no open sale receipt is found, so one without receipts is
        // closed too.
        QCOMPARE(logic.isClosedOrder().result(), true);
        QCOMPARE(logic.receiptItemCount().result(), 0);
        QCOMPARE(logic.advanceOffsetAmount("le-1", "osn", "").result(), 0);
        QVERIFY(logic.advanceReceipts("le-1", "osn", 5000).result().isEmpty());
        QVERIFY(logic.items(paymentReceiptTypes()).result().isEmpty());
        // isNull() is stricter than isEmpty(): an empty but non-null string would fail, so finding
        // nothing must give a null QString.
        QVERIFY(logic.anyItemUuid(10).result().isNull());
        QVERIFY(logic.anyReceiptUuid(10).result().isNull());
    }

    // The joined rows hold the item's and the receipt's columns under the same
    // names; every value must be the recipe change's own.
    void recipeChangeOwnColumns()
    {
        const auto changes = m_logic.orderLogic("order-1").receiptItemRecipeChange().result();
        // Without this check the loop below would pass on an empty list without comparing
        // anything.
        QCOMPARE(changes.size(), 2);
        for (const ReceiptItemRecipeChange &change : changes) {
            // The ids of the two changes, from which the other expected values are derived: rc-1
            // has id 501 and so price and total 5010, the other has 504 and 5040. A value taken
            // from the item or receipt columns would not fit this pattern.
            const int id = change.uuid == "rc-1" ? 501 : 504;
            QCOMPARE(change.id, id);
            QCOMPARE(change.price, id * 10);
            QCOMPARE(change.total, id * 10);
            QCOMPARE(change.created_at, qlonglong(id));
            QCOMPARE(change.deleted_at, qlonglong(0));
        }
    }

    // A single order or delivery is returned even when deleted, so callers have to look at
    // deleted_at themselves.
    void deletedRowsKeepTheirMark()
    {
        QCOMPARE(m_logic.orderLogic("order-deleted").order().result().deleted_at, qlonglong(5));
        // QCOMPARE wants the same type on both sides, and deleted_at is unsigned in the delivery
        // but signed in the order above.
        QCOMPARE(m_logic.orderLogic("order-1").delivery().result().deleted_at, quint64(6));
        QCOMPARE(m_logic.orderLogic("order-1").delivery().result().client_name, QString("Анна"));
    }

    // A query issued on a pool thread runs there at once: the future is
    // finished when the call returns.
    void poolThreadCallsFinishAtOnce()
    {
        // Only a bool leaves the pool thread, and the check itself is made here, since a QVERIFY
        // inside the lambda would return from the lambda and not from the test.
        QVERIFY(runOnPool([this] {
            const QFuture<QList<ReceiptItem>> items = m_logic.orderLogic("order-1").items("full");
            // isFinished() is asked first because result() would wait and hide a late answer. If
            // the future is not finished, && skips result(), so the pool thread does not block on
            // it.
            return items.isFinished() && items.result().size() == 6;
        }));
    }

    // The tests below close the shared database and open their own.

    // Among receipts of one second, the one written last is the last receipt.
    void lastReceiptBreaksTiesByRowid()
    {
        // The shared database is closed before the new one opens. cleanupTestCase resets the
        // pointer again later, which does nothing on an empty unique_ptr.
        m_db.reset();
        // Declared before the fixture that refers to it, so it is destroyed after the fixture when
        // the test ends.
        TestDatabase db;
        db.migrate();
        OrderFixture f(db);
        f.order("o");
        // Has the same time as written-last and is inserted before it, so only the rowid can tell
        // the two apart.
        f.receipt("second-written-first", "o", "return", {{"created_at", 50}});
        f.receipt("written-last", "o", "return", {{"created_at", 50}});
        // Inserted after the tied pair but created earlier: sorting by rowid alone would wrongly
        // pick this one.
        f.receipt("older", "o", "return", {{"created_at", 40}});
        // This receipt and the deleted one below are newer than the pair, at 60 and 70. Either
        // would win if the legal entity or the deletion mark were not considered.
        f.receipt("other legal entity", "o", "return", {{"created_at", 60}, {"legal_entity_uuid", "le-2"}});
        f.receipt("deleted", "o", "return", {{"created_at", 70}, {"deleted_at", 71}});
        QCOMPARE(uuids(m_logic.orderLogic("o").lastReceipt("return", "le-1", "osn")), QStringList{"written-last"});
    }

private:
    // Empty until initTestCase fills it, and empty again from the last test on.
    std::unique_ptr<TestDatabase> m_db;
    // Is not given a database when built, and the last test uses the same object with a different
    // database from the earlier ones.
    LogicService m_logic;
};

KV_TEST_GUILESS_MAIN(TestOrderLogic)
#include "tst_orderlogic.moc"
