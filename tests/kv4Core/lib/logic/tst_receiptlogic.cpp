/*
 * Exercises ReceiptLogic, and a few calls of its sibling logic classes, through LogicService on
 * databases filled by OrderFixture. Two static tables of lambdas cover the plain reads: one for
 * results compared as uuids, one for single values, with each data row naming a case by its index.
 * These tests share the standard database in m_db. The tests after them need special data, so each
 * closes m_db, opens a local database and lets the same m_logic query it; they must stay below the
 * tests that read the shared one.
 */
#include "entities/legalentity.h"
#include "entities/menu.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptfiscal.h"
#include "entities/receiptitem.h"
#include "entities/receiptpayment.h"
#include "logic/logicservice.h"
#include "orderfixture.h"
#include "queryresults.h"
#include "shared/dbexception.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include <QTest>

#include <functional>
#include <memory>

using namespace QueryResults;

namespace {

// Shortens the lambdas in the tables below. The uuid is read as Latin-1, which is enough for the
// ASCII uuids of the fixture.
ReceiptLogic receipt(const LogicService &l, const char *uuid)
{
    return l.receiptLogic(QString::fromLatin1(uuid));
}

// Read against the shared picture of orderfixture.cpp.
const QList<RowCase> &rowCases()
{
    // The list is built on the first call and then kept, so the index stored by rows_data() still
    // fits when rows() looks it up. Several cases only make sense in pairs: groupsItems(10, 0)
    // finds both teas while groupsItems(10, 7) finds one, so 0 sets no limit on the recipe.
    // menus() gives four entries for three live items, because a deleted item counts there too.
    static const QList<RowCase> cases{
        {"deleted receipt",
         [](auto &l) { return uuids(receipt(l, "r1-full-deleted").receipt()); },
         {"r1-full-deleted"}},
        {"no receipt", [](auto &l) { return uuids(receipt(l, "r-none").receipt()); }, {}},
        {"order", [](auto &l) { return uuids(receipt(l, "r1-full-open").order()); }, {"order-1"}},
        {"order without its row", [](auto &l) { return uuids(receipt(l, "rg-full").order()); }, {}},
        {"live items",
         [](auto &l) { return uuids(receipt(l, "r1-full-open").items()); },
         {"i-tea", "i-vodka", "i-tea-2"}},
        {"items need the receipt row", [](auto &l) { return uuids(receipt(l, "r-missing").items()); }, {}},
        {"items of a menu position, newest first",
         [](auto &l) { return uuids(receipt(l, "r1-full-open").groupsItems(10, 0)); },
         {"i-tea-2", "i-tea"},
         true},
        {"items of a menu position and recipe",
         [](auto &l) { return uuids(receipt(l, "r1-full-open").groupsItems(10, 7)); },
         {"i-tea"}},
        {"items of another receipt's menu position",
         [](auto &l) { return uuids(receipt(l, "r1-full-paid").groupsItems(14, 0)); },
         {}},
        {"live payments", [](auto &l) { return uuids(receipt(l, "r1-full-open").listPayment()); }, {"p-full-open"}},
        {"payments need the receipt row", [](auto &l) { return uuids(receipt(l, "r-missing").listPayment()); }, {}},
        {"menus, once per item (deleted ones too)",
         [](auto &l) { return uuids(receipt(l, "r1-full-open").menus()); },
         {"menu-10", "menu-10", "menu-10", "menu-14"}},
        {"menus of items without a menu row", [](auto &l) { return uuids(receipt(l, "r-missing").menus()); }, {}},
        {"newest fiscal record", [](auto &l) { return uuids(receipt(l, "r1-full-paid").receiptFiscal()); }, {"f-2"}},
        {"no fiscal record", [](auto &l) { return uuids(receipt(l, "r1-full-open").receiptFiscal()); }, {}},
        {"search: live before deleted, full with a shift",
         [](auto &l) { return uuids(receipt(l, "").search("order-1", "le-1", "osn")); },
         {"r1-full-open"}},
        {"search ignores the held uuid",
         [](auto &l) { return uuids(receipt(l, "r2-full").search("order-1", "le-1", "osn")); },
         {"r1-full-open"}},
        {"search: prepayment without a shift, last inserted",
         [](auto &l) { return uuids(receipt(l, "").search("order-2", "le-1", "osn")); },
         {"r2-pre-empty"}},
        {"search: only a deleted match",
         [](auto &l) { return uuids(receipt(l, "").search("order-3", "le-1", "osn")); },
         {"r3-pre-deleted"}},
        {"search: empty legal entity and taxation",
         [](auto &l) { return uuids(receipt(l, "").search("order-3", "", "")); },
         {"r3-pre-emptyle"}},
        {"search: null legal entity and taxation",
         [](auto &l) { return uuids(receipt(l, "").search("order-3", QString(), QString())); },
         {"r3-pre-emptyle"}},
        {"search: a NULL legal entity and taxation match none",
         [](auto &l) { return uuids(receipt(l, "").search("order-1", "", "")); },
         {"r1-full-draft"}},
        {"search: a NULL legal entity and taxation match null ones",
         [](auto &l) { return uuids(receipt(l, "").search("order-1", QString(), QString())); },
         {"r1-full-draft"}},
        {"search: no order row means no shift",
         [](auto &l) { return uuids(receipt(l, "").search("order-ghost", "le-1", "osn")); },
         {}},
    };
    return cases;
}

const QList<ValueCase> &valueCases()
{
    // As above, but each lambda gives one value. "r-missing" has items but no receipt row:
    // totalItems() still adds them up to 25, while hasBlockItems() answers false and items() in
    // the table above finds nothing. A receipt without a legal entity gives an entity whose id is
    // 0, not an error.
    static const QList<ValueCase> cases{
        {"legal entity", [](auto &l) { return QVariant(receipt(l, "r1-full-open").legalEntity().result().id); }, 1},
        {"no legal entity", [](auto &l) { return QVariant(receipt(l, "r1-full-draft").legalEntity().result().id); }, 0},
        {"prepaid of a sale receipt", [](auto &l) { return value(receipt(l, "r1-full-open").prepaidAmount()); }, 400},
        {"prepaid of an advance", [](auto &l) { return value(receipt(l, "r1-advance").prepaidAmount()); }, 0},
        {"prepaid of a paid sale receipt", [](auto &l) { return value(receipt(l, "r1-full-paid").prepaidAmount()); },
         0},
        {"returned", [](auto &l) { return value(receipt(l, "r1-full-paid").returnedAmount()); }, 400},
        {"nothing returned", [](auto &l) { return value(receipt(l, "r1-full-open").returnedAmount()); }, 0},
        {"item total", [](auto &l) { return value(receipt(l, "r1-full-open").totalItems()); }, 500},
        {"item total without the receipt row", [](auto &l) { return value(receipt(l, "r-missing").totalItems()); }, 25},
        {"no items", [](auto &l) { return value(receipt(l, "r-none").totalItems()); }, 0},
        {"in work", [](auto &l) { return value(receipt(l, "r1-full-paid").countInWork(10)); }, 1},
        {"in work, other menu position", [](auto &l) { return value(receipt(l, "r1-full-paid").countInWork(11)); }, 1},
        {"none in work", [](auto &l) { return value(receipt(l, "r1-full-open").countInWork(10)); }, 0},
        {"other items beyond none", [](auto &l) { return value(receipt(l, "r1-full-open").existItem({})); }, true},
        {"other items beyond all",
         [](auto &l) {
             // The argument lists the items to leave out of the search. Naming all three live
             // items leaves nothing, so the answer turns false; with an empty list or only one of
             // them named it is true.
             return value(receipt(l, "r1-full-open").existItem({"i-tea", "i-vodka", "i-tea-2"}));
         },
         false},
        {"other items beyond one", [](auto &l) { return value(receipt(l, "r1-full-open").existItem({"i-tea"})); },
         true},
        {"no live items", [](auto &l) { return value(receipt(l, "r1-full-draft").existItem({})); }, false},
        {"blocked item", [](auto &l) { return value(receipt(l, "r1-full-open").hasBlockItems()); }, true},
        {"blocked item without the receipt row", [](auto &l) { return value(receipt(l, "r-missing").hasBlockItems()); },
         false},
        {"nothing blocked", [](auto &l) { return value(receipt(l, "r1-full-paid").hasBlockItems()); }, false},
        {"strong alcohol", [](auto &l) { return value(receipt(l, "r1-full-open").needEgais()); }, true},
        {"no strong alcohol", [](auto &l) { return value(receipt(l, "r1-full-paid").needEgais()); }, false},
    };
    return cases;
}

} // namespace

// Qt Test runs the slots in the order of their declaration, which is what keeps m_db open for the
// table-driven tests at the top.
class TestReceiptLogic : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { m_db = OrderFixture::standardDatabase(); }
    // By now a later test has usually emptied the pointer, and a second reset() does nothing. It
    // matters when only the table-driven tests are picked to run.
    void cleanupTestCase() { m_db.reset(); }

    // The table given to addCases() and the one indexed in rows() must be the same, or an index
    // would pick a foreign case or run past the end.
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
        check(valueCases().at(index), m_logic);
    }

    void deletedReceiptKeepsItsMark()
    {
        // receipt() returns a deleted receipt like any other, so a caller that wants live ones has
        // to look at deleted_at itself.
        const Receipt receipt = m_logic.receiptLogic("r1-full-deleted").receipt().result();
        QCOMPARE(receipt.deleted_at, qlonglong(1300));
        QCOMPARE(receipt.order_uuid, QString("order-1"));
    }

    // The tests below close the shared database and open their own.

    // The advance that a sale receipt can take: its items total 1000.
    void prepaidAmount_data()
    {
        // The expected value is the smaller of the sum of advances and the unpaid rest of 1000,
        // and not below 0. Advances of 1500 are cut to 1000; with 500 + 300 already paid the rest
        // is 200, so only 200 of the 300 is taken; with 1200 paid the rest would be -200 and the
        // result is 0.
        QTest::addColumn<QList<int>>("advances");
        QTest::addColumn<QList<int>>("ownPayments");
        QTest::addColumn<int>("prepaid");
        QTest::newRow("advance of 300") << QList<int>{300} << QList<int>{} << 300;
        QTest::newRow("advances of 1500") << QList<int>{1000, 500} << QList<int>{} << 1000;
        QTest::newRow("advance of 300, paid 800") << QList<int>{300} << QList<int>{500, 300} << 200;
        QTest::newRow("fully paid") << QList<int>{300} << QList<int>{1000} << 0;
        QTest::newRow("overpaid") << QList<int>{300} << QList<int>{1200} << 0;
        QTest::newRow("no advance") << QList<int>{} << QList<int>{} << 0;
    }
    void prepaidAmount()
    {
        // On the second and later data rows m_db is already empty and this does nothing.
        m_db.reset();
        QFETCH(QList<int>, advances);
        QFETCH(QList<int>, ownPayments);
        QFETCH(int, prepaid);
        // The database is local, so each data row starts from an empty schema, even after a failed
        // comparison has left the function early.
        TestDatabase db;
        db.migrate();
        OrderFixture f(db);
        // Receipts made without overrides share one legal entity and taxation, so the advances
        // below match this sale unless a row says otherwise.
        f.receipt("sale", "o", "full");
        f.item("sale-1", "sale", {{"total", 600}});
        f.item("sale-2", "sale", {{"total", 400}});
        for (int i = 0; i < ownPayments.size(); ++i)
            f.payment(QStringLiteral("own-%1").arg(i), "sale", ownPayments.at(i));
        for (int i = 0; i < advances.size(); ++i) {
            const QString uuid = QStringLiteral("adv-%1").arg(i);
            // Even positions become "advance" and odd ones "pre_payment", so the row with 1000 and
            // 500 checks that both types are added together.
            f.receipt(uuid, "o", i % 2 ? "pre_payment" : "advance", {{"is_paid", 1}});
            f.payment(uuid + "-p", uuid, advances.at(i));
        }
        // Never counted: another order's advance, an unpaid, a deleted one,
        // other legal entity or taxation, a deleted payment.
        const QVariantMap paid{{"is_paid", 1}};
        // Each decoy is worth 5000, more than the whole sale. Counting just one would lift "no
        // advance" from 0 to 1000 and "advance of 300" from 300 to 1000. The other rows are
        // already limited by the unpaid rest and would not show it.
        f.receipt("other-order", "o2", "advance", paid);
        f.payment("other-order-p", "other-order", 5000);
        f.receipt("unpaid", "o", "advance");
        f.payment("unpaid-p", "unpaid", 5000);
        f.receipt("deleted", "o", "advance", {{"is_paid", 1}, {"deleted_at", 1}});
        f.payment("deleted-p", "deleted", 5000);
        f.receipt("other-le", "o", "advance", {{"is_paid", 1}, {"legal_entity_uuid", "le-2"}});
        f.payment("other-le-p", "other-le", 5000);
        f.receipt("other-tax", "o", "pre_payment", {{"is_paid", 1}, {"taxation", "usn"}});
        f.payment("other-tax-p", "other-tax", 5000);
        f.receipt("gone-payment", "o", "advance", paid);
        f.payment("gone-payment-p", "gone-payment", 5000, {{"deleted_at", 1}});
        QCOMPARE(m_logic.receiptLogic("sale").prepaidAmount().result(), prepaid);
    }

    // A sale receipt without legal entity takes advances whose legal entity is
    // NULL or empty; other kinds of receipt take nothing.
    void prepaidAmountOfOtherReceipts()
    {
        m_db.reset();
        TestDatabase db;
        db.migrate();
        OrderFixture f(db);
        // An empty QVariant stores NULL, which an equality in SQL does not match, so the case of
        // no legal entity needs a condition of its own.
        f.receipt("sale", "o", "full", {{"legal_entity_uuid", QVariant()}});
        f.item("sale-1", "sale", {{"total", 1000}});
        f.receipt("adv-null", "o", "advance", {{"is_paid", 1}, {"legal_entity_uuid", QVariant()}});
        f.payment("adv-null-p", "adv-null", 100);
        f.receipt("adv-empty", "o", "advance", {{"is_paid", 1}, {"legal_entity_uuid", OrderFixture::empty()}});
        f.payment("adv-empty-p", "adv-empty", 20);
        // This advance keeps the default legal entity and must be left out.
        f.receipt("adv-le", "o", "advance", {{"is_paid", 1}});
        f.payment("adv-le-p", "adv-le", 300);
        // 100 from the NULL advance plus 20 from the empty one. The amounts differ so that the sum
        // tells which were taken: with adv-le it would be 420.
        QCOMPARE(m_logic.receiptLogic("sale").prepaidAmount().result(), 120);
        // Each of these receipts has an unpaid item of 1000 and no legal entity, so it would take
        // the same 120 if its type allowed it. "Full" with a capital letter shows that the type is
        // compared with case.
        for (const char *type : {"advance", "pre_payment", "return", "Full"}) {
            const QString uuid = QStringLiteral("kind-") + type;
            f.receipt(uuid, "o", type, {{"legal_entity_uuid", QVariant()}});
            f.item(uuid + "-i", uuid, {{"total", 1000}});
            QCOMPARE(m_logic.receiptLogic(uuid).prepaidAmount().result(), 0);
        }
        // A receipt that does not exist gives 0 instead of failing.
        QCOMPARE(m_logic.receiptLogic("none").prepaidAmount().result(), 0);
    }

    void returnedAmount()
    {
        m_db.reset();
        TestDatabase db;
        db.migrate();
        OrderFixture f(db);
        f.receipt("sale", "o", "full", {{"is_paid", 1}});
        f.receipt("ret-1", "o", "return", {{"is_paid", 1}, {"return_uuid", "sale"}});
        f.payment("ret-1-p", "ret-1", 100);
        // The amounts in this test are chosen so that a wrongly counted payment can be told from
        // the sum.
        f.payment("ret-1-gone", "ret-1", 30, {{"deleted_at", 1}});
        // A return counts even when it is not marked as paid.
        f.receipt("ret-unpaid", "o", "return", {{"return_uuid", "sale"}});
        f.payment("ret-unpaid-p", "ret-unpaid", 20);
        f.receipt("ret-deleted", "o", "return", {{"return_uuid", "sale"}, {"deleted_at", 1}});
        f.payment("ret-deleted-p", "ret-deleted", 50);
        // Naming the sale in return_uuid is not enough; the type must be "return" as well.
        f.receipt("full-naming-it", "o", "full", {{"return_uuid", "sale"}});
        f.payment("full-naming-it-p", "full-naming-it", 70);
        // 100 from ret-1 and 20 from ret-unpaid. The deleted payment of 30, the deleted receipt's
        // 50 and the 70 of the full receipt are left out.
        QCOMPARE(m_logic.receiptLogic("sale").returnedAmount().result(), 120);
        // Being a return does not count for the receipt itself: no other receipt names ret-1, so
        // its own amount is 0.
        QCOMPARE(m_logic.receiptLogic("ret-1").returnedAmount().result(), 0);
    }

    // Deleting the only blocked strong-alcohol item: no longer blocked, still
    // strong alcohol (deleted items count for the alcohol register).
    void deletedItemFlags()
    {
        m_db.reset();
        TestDatabase db;
        db.migrate();
        OrderFixture f(db);
        // Fills this local database with the standard picture, so the change below touches no data
        // of another test.
        f.fillStandard();
        f.set("receipt_item", "i-vodka", "deleted_at", 2000);
        QCOMPARE(m_logic.receiptLogic("r1-full-open").hasBlockItems().result(), false);
        QCOMPARE(m_logic.receiptLogic("r1-full-open").needEgais().result(), true);
        // The standard receipt has three live items. With both teas named, only i-vodka could make
        // this true, and it is now deleted.
        QCOMPARE(m_logic.receiptLogic("r1-full-open").existItem({"i-tea", "i-tea-2"}).result(), false);
    }

    // Of two receipts that match, the one written last is found.
    void searchPrefersTheLastWritten()
    {
        m_db.reset();
        TestDatabase db;
        db.migrate();
        OrderFixture f(db);
        // The shift makes search() look for full receipts, which is why "prepayment" is not found
        // although it is written last.
        f.order("o", {{"shift_uuid", "s"}});
        f.receipt("deleted-late", "o", "full", {{"deleted_at", 9}});
        f.receipt("first", "o", "full");
        f.receipt("second", "o", "full");
        // Written after "second" and alike in type, legal entity and taxation, but a paid receipt
        // is not a candidate.
        f.receipt("paid", "o", "full", {{"is_paid", 1}});
        f.receipt("prepayment", "o", "pre_payment");
        QCOMPARE(uuids(m_logic.receiptLogic("").search("o", "le-1", "osn")), QStringList{"second"});
        // Now every unpaid full receipt of the order is deleted. The search falls back to the
        // deleted ones, and the last written wins again.
        f.set("receipt", "first", "deleted_at", 10);
        f.set("receipt", "second", "deleted_at", 10);
        QCOMPARE(uuids(m_logic.receiptLogic("").search("o", "le-1", "osn")), QStringList{"second"});
    }

    // A statement that fails reaches the caller as DBException, whatever the
    // shape of the result.
    void failuresReachTheCaller()
    {
        m_db.reset();
        TestDatabase db;
        db.migrate();
        // Nothing is inserted, so an empty result would be the normal answer to these calls; the
        // missing table is what turns it into a failure.
        db.scalar("DROP TABLE receipt_item");
        const ReceiptLogic receipt = m_logic.receiptLogic("r");
        const OrderLogic order = m_logic.orderLogic("o");
        // The exception is stored in the future and thrown again by waitForFinished(), so each
        // call needs the wait to be seen failing.
        QVERIFY_THROWS_EXCEPTION(DBException, receipt.items().waitForFinished());
        QVERIFY_THROWS_EXCEPTION(DBException, receipt.menus().waitForFinished());
        QVERIFY_THROWS_EXCEPTION(DBException, receipt.prepaidAmount().waitForFinished());
        QVERIFY_THROWS_EXCEPTION(DBException, receipt.totalItems().waitForFinished());
        QVERIFY_THROWS_EXCEPTION(DBException, receipt.existItem({}).waitForFinished());
        // The same holds for other logic classes made by the service, with results ranging from a
        // uuid to a list of receipts.
        QVERIFY_THROWS_EXCEPTION(DBException, order.anyItemUuid(1).waitForFinished());
        QVERIFY_THROWS_EXCEPTION(DBException, order.haveIsAgeRestrictedMenus().waitForFinished());
        QVERIFY_THROWS_EXCEPTION(DBException, order.advanceOffsetAmount("", "", "").waitForFinished());
        QVERIFY_THROWS_EXCEPTION(DBException, order.advanceReceipts("", "", 0).waitForFinished());
        QVERIFY_THROWS_EXCEPTION(DBException, m_logic.receiptItemLogic("").isContainsCode("c").waitForFinished());
        // Tables that are still there answer as before.
        QCOMPARE(m_logic.orderStatusLogic("").firstActive().result(), QString("created"));
    }

private:
    // Owns the shared database. It is null once the first test with its own database has run, so a
    // test placed after that cannot rely on it.
    std::unique_ptr<TestDatabase> m_db;
    // One instance serves all tests and is used across the changes of database, so it must not
    // carry results over from one to the next.
    LogicService m_logic;
};

KV_TEST_GUILESS_MAIN(TestReceiptLogic)
#include "tst_receiptlogic.moc"
