/*
 * Passes awkward text through one argument at a time of many LogicService operations and checks
 * what comes back. The fixture gets an order, receipts, an item, payments and a status whose keys
 * contain an apostrophe. Each case is run with the hostile values, which must match nothing, and
 * then with a stored value, which must find its row. Row counts taken at the end of the setup are
 * compared again after each case.
 */
#include "entities/order.h"
#include "entities/orderstatus.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptpayment.h"
#include "logic/logicservice.h"
#include "orderfixture.h"
#include "queryresults.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include <QTest>

#include <functional>
#include <memory>

using namespace QueryResults;

namespace {

// Values shaped to break out of a quoted literal or an IN list.
const QStringList hostile{
    "x' OR '1'='1", "x'); DELETE FROM receipt_item; --", "') OR 1=1 --", "full', 'advance", "%1", "?",
};

// The other arguments of an operation are fixed to fit the fixture rows, so the value under test
// alone decides the result.
struct Case
{
    const char *tag;
    // Runs the operation with one value in the place under test.
    std::function<QStringList(const LogicService &, const QString &)> run;
    // The result for any hostile value; the one for the quoted value stored in the fixture.
    QStringList forHostile;
    // Two cases use plain "full" here, as receipt types carry no quote; in those the apostrophe
    // sits in the order uuid.
    QString quoted;
    QStringList forQuoted;
};

// Brings booleans and numbers to the same form as uuid lists: false becomes {"false"} and an
// amount of 40 becomes {"40"}.
QStringList texts(const QVariant &value)
{
    return {value.toString()};
}

const QList<Case> &cases()
{
    // Built once, on the first call, so references into the list stay valid. Note that existItem()
    // answers "true" for an unknown uuid and "false" for i'q, which is on the receipt.
    static const QList<Case> all{
        {"order uuid", [](auto &l, auto &v) { return uuids(l.orderLogic(v).receipts("full")); }, {}, "o'q", {"r'q"}},
        {"receipt type", [](auto &l, auto &v) { return uuids(l.orderLogic("o'q").receipts(v)); }, {}, "full", {"r'q"}},
        {"list of receipt types",
         [](auto &l, auto &v) {
             // The fixed second type adds nothing, because the advance receipt a'q has no items;
             // i'q appears only when v is "full".
             return uuids(l.orderLogic("o'q").items(QList<QString>{v, "advance"}));
         },
         {},
         "full",
         {"i'q"}},
        {"legal entity clause",
         [](auto &l, auto &v) { return uuids(l.orderLogic("o'q").lastReceipt("full", v, "osn")); },
         {},
         "le'q",
         {"r'q"}},
        {"advance clauses",
         [](auto &l, auto &v) { return texts(l.orderLogic("o'q").advanceOffsetAmount(v, "osn", "").result()); },
         {"0"},
         "le'q",
         {"40"}},
        {"advance receipts clauses",
         [](auto &l, auto &v) { return uuids(l.orderLogic("o'q").advanceReceipts(v, "osn", 1000000)); },
         {},
         "le'q",
         {"a'q"}},
        {"search",
         [](auto &l, auto &v) { return uuids(l.receiptLogic("").search("o'q", v, "osn")); },
         {},
         "le'q",
         {"r'q"}},
        {"bare list of item uuids",
         [](auto &l, auto &v) { return texts(l.receiptLogic("r'q").existItem({v}).result()); },
         {"true"},
         "i'q",
         {"false"}},
        {"marking code",
         [](auto &l, auto &v) { return texts(l.receiptItemLogic("").isContainsCode(v).result()); },
         {"false"},
         "c'q",
         {"true"}},
        {"list of item uuids",
         [](auto &l, auto &v) { return uuids(l.receiptItemLogic("").listByUuids({v})); },
         {},
         "i'q",
         {"i'q"}},
        {"list of receipt uuids",
         [](auto &l, auto &v) { return uuids(l.receiptPaymentLogic("").listByReceipts({v})); },
         {},
         "r'q",
         {"p'q"}},
        {"status name",
         [](auto &l, auto &v) { return texts(l.orderStatusLogic(v).orderStatus().result().id); },
         {"0"},
         "it's",
         {"9"}},
    };
    return all;
}

} // namespace

// Values reach the database bound: one carrying quotes or SQL selects only
// what equals it, and changes nothing.
class TestQuerySafety : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        m_db->migrate();
        OrderFixture f(*m_db);
        // The ordinary rows give a condition that matches too much something to return, which
        // would show up as extra uuids.
        f.fillStandard();
        f.order("o'q", {{"shift_uuid", "shift-1"}});
        f.receipt("r'q", "o'q", "full", {{"legal_entity_uuid", "le'q"}});
        f.item("i'q", "r'q", {{"markcode", "c'q"}});
        f.payment("p'q", "r'q", 10);
        f.receipt("a'q", "o'q", "advance", {{"is_paid", 1}, {"legal_entity_uuid", "le'q"}});
        // This 40 is the amount expected by the "advance clauses" case; without a matching legal
        // entity the result is "0".
        f.payment("a'q-p", "a'q", 40);
        // The "status name" case reports the id, hence 9 for this row and 0 for a name that is not
        // found.
        f.row("order_status", {{"id", 9}, {"name", "it's"}});
        // Must stay after the last insert, or values() would compare against too small a count.
        m_counts = counts();
    }
    void cleanupTestCase() { m_db.reset(); }

    void values_data() { QueryResults::addCases(cases()); }
    void values()
    {
        QFETCH(int, index);
        const Case &c = cases().at(index);
        // Pasted into the text, "x' OR '1'='1" would match all rows and "full', 'advance" would
        // turn one type into two; "%1" would be taken for a marker if filled text were scanned
        // again.
        for (const QString &value : hostile)
            QCOMPARE(c.run(m_logic, value), c.forHostile);
        // Shows that the operation can find a row at all, so the empty results above are not due
        // to a query that never matches.
        QCOMPARE(c.run(m_logic, c.quoted), c.forQuoted);
        QCOMPARE(counts(), m_counts);
    }

private:
    // The order of the four tables matters only in that both snapshots come from this method.
    QList<int> counts() const
    {
        OrderFixture f(*m_db);
        return {f.count("order"), f.count("receipt"), f.count("receipt_item"), f.count("receipt_payment")};
    }

    std::unique_ptr<TestDatabase> m_db;
    LogicService m_logic;
    QList<int> m_counts;
};

KV_TEST_GUILESS_MAIN(TestQuerySafety)
#include "tst_querysafety.moc"
