/*
 * Writes a set of orders with advances, sales, returns and prepayments, then asks two questions
 * through LogicService: how much advance money a sale receipt can still use, and which advance and
 * prepayment receipts are still open at a given time. The rows are written once in initTestCase
 * and only read afterwards, so the tests can share them. Receipts written without a legal entity
 * or taxation are found under le-1 and osn, which is why most cases ask for those. Each expected
 * sum can be traced from the payments and item totals written for its order.
 */
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "logic/logicservice.h"
#include "orderfixture.h"
#include "queryresults.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include <QTest>

#include <memory>

using namespace QueryResults;

// The advance money of an order: how much of it a sale receipt can still take,
// and which advance and prepayment receipts are not used up. Every scenario is
// an order of its own in one database, so receipts of other orders are always
// around and must never count.
class TestOrderAdvances : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Payments carry the money of advances and refunds, items the value of goods. The created_at
    // values decide which advance is used up first and which refunds fall before a bound. A
    // receipt written without is_paid behaves as unpaid, as f-adv shows.
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        m_db->migrate();
        OrderFixture f(*m_db);
        const QVariantMap paid{{"is_paid", 1}};

        // Advances of 100 and then 50; money-only refunds of 120 made at time 15.
        f.receipt("a1", "refunds", "advance", {{"is_paid", 1}, {"created_at", 10}});
        f.payment("a1-p", "a1", 100);
        f.receipt("a2", "refunds", "advance", {{"is_paid", 1}, {"created_at", 20}});
        f.payment("a2-p", "a2", 50);
        f.receipt("a-refund", "refunds", "return", {{"is_paid", 1}, {"created_at", 15}});
        f.payment("a-refund-p1", "a-refund", 70);
        // Both payments of the refund must be added: 70 + 50 = 120 uses up a1 (100) but not a1 and
        // a2 together (150).
        f.payment("a-refund-p2", "a-refund", 50);

        // Refunds above the advances.
        f.receipt("b-adv", "exceeded", "advance", paid);
        f.payment("b-adv-p", "b-adv", 100);
        // The refund is not marked paid and still counts; otherwise 100 would be left rather than
        // 0.
        f.receipt("b-refund", "exceeded", "return", {{"created_at", 1}});
        f.payment("b-refund-p", "b-refund", 150);

        // Legal entity and taxation filters.
        f.receipt("c-null", "filters", "advance", {{"is_paid", 1}, {"legal_entity_uuid", QVariant()}});
        // An advance with no legal entity and the one below with an empty value both answer to an
        // empty filter: 100 + 50 = 150.
        f.payment("c-null-p", "c-null", 100);
        f.receipt("c-empty", "filters", "advance", {{"is_paid", 1}, {"legal_entity_uuid", OrderFixture::empty()}});
        f.payment("c-empty-p", "c-empty", 50);
        f.receipt("c-le1", "filters", "advance", paid);
        f.payment("c-le1-p", "c-le1", 70);
        f.receipt("c-no-tax", "filters", "advance", {{"is_paid", 1}, {"taxation", QVariant()}});
        // The missing taxation keeps this 20 out of the answer for le-1 and osn, which stays at
        // 70.
        f.payment("c-no-tax-p", "c-no-tax", 20);

        // A paid sale receipt takes what its payments do not cover.
        f.receipt("d-adv", "sale", "advance", paid);
        f.payment("d-adv-p", "d-adv", 500);
        f.receipt("d-sale", "sale", "full", paid);
        f.item("d-sale-i", "d-sale", {{"total", 300}});
        // The goods are worth 300 and this payment covers 100, so 200 comes out of the advance:
        // 500 - 200 = 300.
        f.payment("d-sale-p", "d-sale", 100);
        f.receipt("d-sale-open", "sale", "full");
        // The receipt is not paid and takes nothing. If its 999 counted, no advance would be left.
        f.item("d-sale-open-i", "d-sale-open", {{"total", 999}});

        // Returns: of another sale receipt's goods (total 300, 100 paid back),
        // and a money-only one that is not marked paid.
        f.receipt("e-adv", "returns", "advance", paid);
        f.payment("e-adv-p", "e-adv", 500);
        f.receipt("e-sale", "returns", "full", paid);
        f.item("e-sale-i", "e-sale", {{"total", 300}, {"deleted_at", 9}});
        // The payment equals the item total, so the sale is expected to take nothing from the
        // advance.
        f.payment("e-sale-p", "e-sale", 300);
        f.receipt("e-ret", "returns", "return", {{"is_paid", 1}, {"return_uuid", "e-sale"}, {"total_amount", 300}});
        f.item("e-ret-i", "e-ret", {{"return_uuid", "e-sale-i"}, {"total", 300}});
        // Goods worth 300 came back but only 100 was paid out, so the other 200 goes back to the
        // advance.
        f.payment("e-ret-p", "e-ret", 100);
        f.receipt("e-refund", "returns", "return");
        // With no items and no return_uuid, this is 80 of advance money handed back, and it counts
        // without a paid mark.
        f.payment("e-refund-p", "e-refund", 80);

        // An unpaid advance.
        f.receipt("f-adv", "unpaid", "advance");
        f.payment("f-adv-p", "f-adv", 100);

        // Two advances of the same second: the rowid orders them.
        f.receipt("g-b", "ties", "advance", {{"is_paid", 1}, {"created_at", 10}});
        // g-b is written before g-a although its uuid sorts after it, so ordering by uuid instead
        // of rowid would show.
        f.payment("g-b-p", "g-b", 100);
        f.receipt("g-a", "ties", "advance", {{"is_paid", 1}, {"created_at", 10}});
        f.payment("g-a-p", "g-a", 50);
        f.receipt("g-refund", "ties", "return", {{"created_at", 5}});
        // The 120 uses up g-b (100). With g-a the running total reaches 150, so g-a stays open.
        // Taken in the opposite order, g-b would be the one left.
        f.payment("g-refund-p", "g-refund", 120);

        // Advances with returns tied to them: paid back whole, and in part.
        f.receipt("h-whole", "tied", "advance", {{"is_paid", 1}, {"created_at", 10}});
        f.payment("h-whole-p", "h-whole", 100);
        f.receipt("h-whole-r", "tied", "return", {{"return_uuid", "h-whole"}, {"created_at", 500}});
        // This return is dated 500, far after the bound of 1 used in the test, and still closes
        // h-whole: a return tied by return_uuid counts whatever the bound is.
        f.payment("h-whole-r-p", "h-whole-r", 100);
        f.receipt("h-part", "tied", "advance", {{"is_paid", 1}, {"created_at", 20}});
        f.payment("h-part-p", "h-part", 100);
        f.receipt("h-part-r", "tied", "return", {{"return_uuid", "h-part"}, {"created_at", 500}});
        // Only 60 of 100 is paid back, so 40 is left and h-part stays open.
        f.payment("h-part-r-p", "h-part-r", 60);

        // Prepayments: without items; every item returned at 50; one item
        // returned at 50 and one at 100.
        f.receipt("i-empty", "prepay", "pre_payment", {{"is_paid", 1}, {"created_at", 10}});
        f.receipt("i-all", "prepay", "pre_payment", {{"is_paid", 1}, {"created_at", 20}});
        f.item("i-all-1", "i-all");
        // This deleted item has no return. It must be ignored, or i-all would stay open after its
        // one live item came back.
        f.item("i-all-gone", "i-all", {{"deleted_at", 3}});
        f.receipt("i-late", "prepay", "pre_payment", {{"is_paid", 1}, {"created_at", 30}});
        f.item("i-late-1", "i-late");
        f.item("i-late-2", "i-late");
        f.receipt("i-ret-early", "prepay", "return", {{"created_at", 50}});
        f.item("i-ret-early-1", "i-ret-early", {{"return_uuid", "i-all-1"}});
        // One return receipt holds items of two prepayments, so the link has to run through the
        // return_uuid of the items; the receipt itself names none.
        f.item("i-ret-early-2", "i-ret-early", {{"return_uuid", "i-late-1"}});
        f.receipt("i-ret-late", "prepay", "return", {{"created_at", 100}});
        f.item("i-ret-late-1", "i-ret-late", {{"return_uuid", "i-late-2"}});
        // Has no items, like i-empty, but is not paid, and so appears in none of the expected
        // lists.
        f.receipt("i-unpaid", "prepay", "pre_payment", {{"created_at", 40}});

        // Deleted rows count as absent.
        f.receipt("j-adv", "deleted", "advance", paid);
        f.payment("j-adv-p", "j-adv", 100);
        // The deleted payment must not raise the advance from 100 to 140.
        f.payment("j-adv-gone", "j-adv", 40, {{"deleted_at", 2}});
        f.receipt("j-gone", "deleted", "advance", {{"is_paid", 1}, {"deleted_at", 2}});
        f.payment("j-gone-p", "j-gone", 500);
        f.receipt("j-refund-gone", "deleted", "return", {{"deleted_at", 2}, {"created_at", 1}});
        // Dated 1, the refund lies before the bound of 1000000, so its deletion alone keeps the 90
        // from counting.
        f.payment("j-refund-gone-p", "j-refund-gone", 90);
    }
    void cleanupTestCase() { m_db.reset(); }

    void offsetAmount_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("legalEntity");
        QTest::addColumn<QString>("taxation");
        // The sale receipt being worked on. What it takes, and what its returns give back, is left
        // out of the sum; the empty value stands for no such receipt.
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("amount");
        QTest::newRow("advances 100 + 50, refunds 120") << "refunds"
                                                        << "le-1"
                                                        << "osn"
                                                        << "" << 30;
        // 100 - 150 is reported as 0, not as -50.
        QTest::newRow("refunds above the advances") << "exceeded"
                                                    << "le-1"
                                                    << "osn"
                                                    << "" << 0;
        QTest::newRow("empty legal entity: NULL or empty") << "filters"
                                                           << ""
                                                           << "osn"
                                                           << "" << 150;
        QTest::newRow("one legal entity") << "filters"
                                          << "le-1"
                                          << "osn"
                                          << "" << 70;
        QTest::newRow("empty taxation: NULL or empty") << "filters"
                                                       << "le-1"
                                                       << ""
                                                       << "" << 20;
        QTest::newRow("other legal entity") << "filters"
                                            << "le-2"
                                            << "osn"
                                            << "" << 0;
        QTest::newRow("paid sale receipt takes its unpaid part") << "sale"
                                                                 << "le-1"
                                                                 << "osn"
                                                                 << "" << 300;
        QTest::newRow("the current sale receipt takes nothing") << "sale"
                                                                << "le-1"
                                                                << "osn"
                                                                << "d-sale" << 500;
        // 500 + (300 - 100) - 80 = 620: the advance, the unpaid part of the return, and the
        // money-only refund.
        QTest::newRow("returns of other sale receipts give back") << "returns"
                                                                  << "le-1"
                                                                  << "osn"
                                                                  << "" << 620;
        // The 200 from the return of e-sale drops out, while the money-only refund still counts:
        // 500 - 80 = 420.
        QTest::newRow("returns of the current sale receipt do not") << "returns"
                                                                    << "le-1"
                                                                    << "osn"
                                                                    << "e-sale" << 420;
        QTest::newRow("unpaid advance") << "unpaid"
                                        << "le-1"
                                        << "osn"
                                        << "" << 0;
        QTest::newRow("deleted rows") << "deleted"
                                      << "le-1"
                                      << "osn"
                                      << "" << 100;
        QTest::newRow("no receipts") << "none"
                                     << "le-1"
                                     << "osn"
                                     << "" << 0;
    }
    void offsetAmount()
    {
        QFETCH(QString, order);
        QFETCH(QString, legalEntity);
        QFETCH(QString, taxation);
        QFETCH(QString, current);
        QFETCH(int, amount);
        // result() blocks until the query is done and rethrows an exception held by the future, so
        // a failed query cannot pass for an amount.
        QCOMPARE(m_logic.orderLogic(order).advanceOffsetAmount(legalEntity, taxation, current).result(), amount);
    }

    void openReceipts_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("legalEntity");
        QTest::addColumn<QString>("taxation");
        // Money-only refunds and item returns count when created strictly before this time. The
        // bound does not limit the advances themselves: a2 is created at 20 and is still listed
        // for a bound of 15.
        QTest::addColumn<qint64>("createdBefore");
        QTest::addColumn<QStringList>("receipts");
        QTest::newRow("refunds before the bound use the first advance up") << "refunds"
                                                                           << "le-1"
                                                                           << "osn" << qint64(30) << QStringList{"a2"};
        QTest::newRow("refunds at the bound do not count") << "refunds"
                                                           << "le-1"
                                                           << "osn" << qint64(15) << QStringList{"a1", "a2"};
        QTest::newRow("refunds above the advances") << "exceeded"
                                                    << "le-1"
                                                    << "osn" << qint64(99) << QStringList{};
        QTest::newRow("empty legal entity: NULL or empty")
            << "filters"
            << ""
            << "osn" << qint64(1000000) << QStringList{"c-null", "c-empty"};
        QTest::newRow("unpaid advance") << "unpaid"
                                        << "le-1"
                                        << "osn" << qint64(1000000) << QStringList{};
        // The bound of 1 leaves out the refund made at 5, so both advances are open and only their
        // order is tested.
        QTest::newRow("same second: rowid order") << "ties"
                                                  << "le-1"
                                                  << "osn" << qint64(1) << QStringList{"g-b", "g-a"};
        QTest::newRow("same second: rowid order of the running total") << "ties"
                                                                       << "le-1"
                                                                       << "osn" << qint64(6) << QStringList{"g-a"};
        QTest::newRow("returns tied to an advance") << "tied"
                                                    << "le-1"
                                                    << "osn" << qint64(1) << QStringList{"h-part"};
        // Both returns lie before 200 and close i-all and i-late. i-empty has no items that could
        // be returned, so it stays open at every bound tried here.
        QTest::newRow("prepayments, bound after every return") << "prepay"
                                                               << "le-1"
                                                               << "osn" << qint64(200) << QStringList{"i-empty"};
        // The return at 100 is not before 100, so i-late-2 still counts as not returned and keeps
        // i-late open, while i-all lost its only live item at 50.
        QTest::newRow("prepayments, one return at the bound")
            << "prepay"
            << "le-1"
            << "osn" << qint64(100) << QStringList{"i-empty", "i-late"};
        QTest::newRow("prepayments, returns at the bound")
            << "prepay"
            << "le-1"
            << "osn" << qint64(50) << QStringList{"i-empty", "i-all", "i-late"};
        QTest::newRow("deleted rows") << "deleted"
                                      << "le-1"
                                      << "osn" << qint64(1000000) << QStringList{"j-adv"};
    }
    void openReceipts()
    {
        QFETCH(QString, order);
        QFETCH(QString, legalEntity);
        QFETCH(QString, taxation);
        QFETCH(qint64, createdBefore);
        QFETCH(QStringList, receipts);
        // The lists are compared in order, so these rows check the sorting as well as the choice
        // of receipts.
        QCOMPARE(uuids(m_logic.orderLogic(order).advanceReceipts(legalEntity, taxation, createdBefore)), receipts);
    }

    // The receipts come whole, with their own columns.
    void openReceiptsAreWholeReceipts()
    {
        const QList<Receipt> receipts = m_logic.orderLogic("refunds").advanceReceipts("le-1", "osn", 15).result();
        // Guards at(1) below, which is a2: the later of the two advances, created at 20.
        QCOMPARE(receipts.size(), 2);
        QCOMPARE(receipts.at(1).type, QString("advance"));
        QCOMPARE(receipts.at(1).created_at, qlonglong(20));
        QCOMPARE(receipts.at(1).order_uuid, QString("refunds"));
        QVERIFY(receipts.at(1).is_paid);
    }

private:
    // Created in initTestCase and released in cleanupTestCase, so the database closes before the
    // test object is destroyed.
    std::unique_ptr<TestDatabase> m_db;
    // Built together with the test object, before any database is open; it is first asked for data
    // once initTestCase has run.
    LogicService m_logic;
};

KV_TEST_GUILESS_MAIN(TestOrderAdvances)
#include "tst_orderadvances.moc"
