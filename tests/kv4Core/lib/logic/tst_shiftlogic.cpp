/*
 * Checks the queries of ShiftLogic by running them on a real, migrated database. fillShifts seeds
 * it once, and two static tables pair a lambda that runs a query with the result it must give: one
 * table for lists of rows, one for single numbers. The data slots register the cases and the test
 * slots run the case at the fetched index. The cases share one seed, so changing a row there can
 * alter several expected results. Qt Test runs slots in order of declaration, and the last two
 * replace and then break the database, so tests that need the seed must stand before them.
 */
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/shift.h"
#include "logic/logicservice.h"
#include "orderfixture.h"
#include "queryresults.h"
#include "shared/dbexception.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include <QTest>

#include <memory>

using namespace QueryResults;

namespace {

// Two general shifts, "g-old" (number 7, created first, closed) and "g-new"
// (number 3, created last, open), with personal shifts of users 5 and 6; one
// personal shift with an empty parent and one with none. Orders and receipts
// of g-new: order 12 unpaid with two unpaid receipts, order 15 unpaid with
// only paid, deleted or foreign receipts, order 9 paid with an unpaid receipt,
// order 20 deleted. Orders 10, 11, 13 of g-old and a deleted 14 for the
// neighbour lookup (numbers are text: "10" is the smallest of all).
void fillShifts(OrderFixture &f)
{
    // Entries of more replace defaults with the same key, because QMap::insert overwrites on a
    // match. An invalid QVariant as closedAt makes the shift open.
    const auto shift = [&](const char *uuid, const char *type, int number, qint64 createdAt, const QVariant &closedAt,
                           const QVariantMap &more = {}) {
        QVariantMap values{{"uuid", uuid}, {"type", type}, {"number", number}, {"created_at", createdAt},
                           {"updated_at", createdAt}, {"closed_at", closedAt}};
        values.insert(more);
        f.row(QStringLiteral("shift"), values);
    };
    // Number and creation time disagree here: g-old has the higher number, g-new the later time. A
    // query that chose the last general shift by number would return g-old, and the next number
    // would be 8 instead of 4.
    shift("g-old", "general", 7, 100, 150);
    shift("g-new", "general", 3, 200, QVariant());
    shift("p-a1", "personal", 1, 110, 140, {{"user_id", 5}, {"parent_uuid", "g-old"}});
    // Under the same parent user 5 has an open shift and a later, closed one. That separates
    // personalByUserId, which must return the later p-a3 though it is closed, from personalShifts,
    // which lists p-a2 and leaves p-a3 out.
    shift("p-a2", "personal", 2, 210, QVariant(), {{"user_id", 5}, {"parent_uuid", "g-new"}});
    shift("p-a3", "personal", 3, 220, 230, {{"user_id", 5}, {"parent_uuid", "g-new"}});
    shift("p-b1", "personal", 1, 215, QVariant(), {{"user_id", 6}, {"parent_uuid", "g-new"}});
    shift("p-empty", "personal", 1, 240, QVariant(), {{"user_id", 7}, {"parent_uuid", OrderFixture::empty()}});
    shift("p-null", "personal", 2, 250, QVariant(), {{"user_id", 7}});

    const auto order = [&](const char *uuid, const char *number, const char *shiftUuid, bool paid,
                           const QVariant &deletedAt = QVariant()) {
        f.order(uuid, {{"number", number}, {"shift_uuid", shiftUuid}, {"is_paid", paid}, {"deleted_at", deletedAt}});
    };
    order("o-12", "12", "g-new", false);
    order("o-15", "15", "g-new", false);
    order("o-9", "9", "g-new", true);
    order("o-20", "20", "g-new", false, 5);
    // Number 12 belongs to g-new, so g-old has a gap between 11 and 13. The lookup before n-13
    // must give nothing there instead of skipping down to n-11.
    order("n-10", "10", "g-old", true);
    order("n-11", "11", "g-old", true);
    order("n-13", "13", "g-old", true);
    order("n-14", "14", "g-old", true, 5);

    const auto receipt = [&](const char *uuid, const char *orderUuid, const char *shiftUuid, bool paid,
                             const QVariant &deletedAt = QVariant()) {
        f.receipt(uuid, orderUuid, QStringLiteral("full"),
                  {{"shift_uuid", shiftUuid}, {"is_paid", paid}, {"deleted_at", deletedAt}});
    };
    receipt("r-12a", "o-12", "g-new", false);
    receipt("r-12b", "o-12", "g-new", false);
    receipt("r-9", "o-9", "g-new", false);
    // Each of these three receipts of o-15 misses a single condition: one is paid, one is deleted,
    // one lies in g-old. Dropping any one of those filters from the query would bring 15 into the
    // list of unpaid numbers.
    receipt("r-paid", "o-15", "g-new", true);
    receipt("r-deleted", "o-15", "g-new", false, 7);
    receipt("r-other", "o-15", "g-old", false);
    // The order of this receipt does not exist. The receipt still counts in receipts(), but it has
    // no order number to add to numberOrdersWithUnpaidReceipt().
    receipt("r-ghost", "o-none", "g-new", false);
}

ShiftLogic of(const LogicService &l, const char *uuid)
{
    return l.shiftLogic(QString::fromLatin1(uuid));
}

// The list is static, so an index registered by rows_data means the same case when rows fetches
// it. Expected numbers are strings, and in text order "12" stands before "9", which is what the
// ascending case relies on.
const QList<RowCase> &rowCases()
{
    static const QList<RowCase> cases{
        {"last general is the latest created", [](auto &l) { return uuids(of(l, "").lastGeneral()); }, {"g-new"}},
        {"shift", [](auto &l) { return uuids(of(l, "p-a1").shift()); }, {"p-a1"}},
        {"shift missing", [](auto &l) { return uuids(of(l, "nothing").shift()); }, {}},
        {"shift with quotes binds", [](auto &l) { return uuids(of(l, "x' OR '1'='1").shift()); }, {}},
        {"personal: latest created in the shift",
         [](auto &l) { return uuids(of(l, "g-new").personalByUserId(5)); },
         {"p-a3"}},
        {"personal: other general shift", [](auto &l) { return uuids(of(l, "g-old").personalByUserId(5)); }, {"p-a1"}},
        {"personal: none for the user", [](auto &l) { return uuids(of(l, "g-old").personalByUserId(6)); }, {}},
        {"open personal shifts", [](auto &l) { return uuids(of(l, "g-new").personalShifts()); }, {"p-a2", "p-b1"}},
        {"open personal shifts of a closed one", [](auto &l) { return uuids(of(l, "g-old").personalShifts()); }, {}},
        {"empty parent matches the empty text, not NULL",
         [](auto &l) { return uuids(of(l, "").personalShifts()); },
         {"p-empty"}},
        {"parent with quotes binds",
         [](auto &l) { return uuids(of(l, "g-new' OR '1'='1").personalShifts()); },
         {}},
        {"orders", [](auto &l) { return uuids(of(l, "g-new").orders()); }, {"o-12", "o-15", "o-9"}},
        {"receipts", [](auto &l) { return uuids(of(l, "g-new").receipts()); }, {"r-12a", "r-12b", "r-9", "r-paid", "r-ghost"}},
        {"unpaid orders",
         [](auto &l) { return QStringList(of(l, "g-new").numberUnpaidOrders().result()); },
         {"12", "15"}},
        {"orders with an unpaid receipt, once each, ascending",
         [](auto &l) { return QStringList(of(l, "g-new").numberOrdersWithUnpaidReceipt().result()); },
         {"12", "9"},
         true},
        {"unpaid lists of an empty uuid",
         [](auto &l) {
             // Both lists are joined into one result, so a number in either of them fails the
             // case.
             return QStringList(of(l, "").numberUnpaidOrders().result())
                    + of(l, "").numberOrdersWithUnpaidReceipt().result();
         },
         {}},
        {"previous of the smallest number is the next one",
         [](auto &l) { return uuids(of(l, "g-old").previosOrder("n-10")); },
         {"n-11"}},
        {"previous of another is one below", [](auto &l) { return uuids(of(l, "g-old").previosOrder("n-11")); }, {"n-10"}},
        {"previous in another shift", [](auto &l) { return uuids(of(l, "g-old").previosOrder("n-13")); }, {}},
        {"previous outside the shift", [](auto &l) { return uuids(of(l, "g-new").previosOrder("n-11")); }, {}},
        {"previous of a deleted order", [](auto &l) { return uuids(of(l, "g-old").previosOrder("n-14")); }, {}},
        {"previous of a missing order", [](auto &l) { return uuids(of(l, "g-old").previosOrder("none")); }, {}},
    };
    return cases;
}

// The numbers follow from the seed. The latest general shift has number 3, so the next is 4. User
// 5 reaches 3 over both general shifts and gets 4, user 6 has one shift and gets 2, an unknown
// user starts at 1. The receipts of g-new that count are r-12a, r-12b, r-9 and r-paid, which puts
// r-12b second and r-paid fourth; a deleted or foreign receipt reads as 1.
const QList<ValueCase> &valueCases()
{
    static const QList<ValueCase> cases{
        {"next general follows the latest created", [](auto &l) { return value(of(l, "").nextGeneralShiftNumber()); }, 4},
        {"next personal across general shifts", [](auto &l) { return value(of(l, "").nextPersonalShiftNumber(5)); }, 4},
        {"next personal per user", [](auto &l) { return value(of(l, "").nextPersonalShiftNumber(6)); }, 2},
        {"next personal of a new user", [](auto &l) { return value(of(l, "").nextPersonalShiftNumber(99)); }, 1},
        {"receipt place", [](auto &l) { return value(of(l, "g-new").numberReceipt("r-12b")); }, 2},
        {"receipt place skips deleted", [](auto &l) { return value(of(l, "g-new").numberReceipt("r-paid")); }, 4},
        {"deleted receipt", [](auto &l) { return value(of(l, "g-new").numberReceipt("r-deleted")); }, 1},
        {"receipt of another shift", [](auto &l) { return value(of(l, "g-new").numberReceipt("r-other")); }, 1},
    };
    return cases;
}

} // namespace

class TestShiftLogic : public QObject
{
    Q_OBJECT
private:
    // Held by pointer because emptyDatabase swaps it for a new one in the middle of the run. It is
    // never passed to the logic objects.
    std::unique_ptr<TestDatabase> m_db;
    LogicService m_logic;

private Q_SLOTS:
    void initTestCase()
    {
        // Runs once before all tests. The tables must exist before the fixture inserts into them,
        // and the fixture itself can go afterwards because only its rows are needed.
        m_db = std::make_unique<TestDatabase>();
        m_db->migrate();
        OrderFixture fixture(*m_db);
        fillShifts(fixture);
    }
    void cleanupTestCase() { m_db.reset(); }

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

    // A found shift carries every column.
    void shiftCarriesItsRow()
    {
        // p-a3 has a parent, a user and a closing time, so none of the compared columns is left at
        // a default. g-new, stored with a NULL closed_at, covers the open side of isOpen().
        const Shift shift = m_logic.shiftLogic(QStringLiteral("p-a3")).shift().result();
        QCOMPARE(shift.type, QStringLiteral("personal"));
        QCOMPARE(shift.parent_uuid, QStringLiteral("g-new"));
        QCOMPARE(shift.number, 3);
        QCOMPARE(shift.user_id, 5);
        QCOMPARE(shift.created_at, 220);
        QCOMPARE(shift.closed_at, 230);
        QVERIFY(!shift.isOpen());
        QVERIFY(m_logic.shiftLogic(QStringLiteral("g-new")).shift().result().isOpen());
    }

    // The last two cases replace the shared picture with a database of their own.
    void emptyDatabase()
    {
        // The old database is destroyed first. Assigning the new one directly would construct it
        // while the old one was still alive.
        m_db.reset();
        m_db = std::make_unique<TestDatabase>();
        m_db->migrate();
        // The braces matter: with QString() in their place this would declare a function named
        // logic, not an object.
        const ShiftLogic logic(QString{});
        QVERIFY(!logic.lastGeneral().result().isValid());
        QCOMPARE(logic.nextGeneralShiftNumber().result(), 1);
        QCOMPARE(logic.nextPersonalShiftNumber(1).result(), 1);
        // Order numbers are text, so the maximum over no orders comes back as the string "0",
        // while the shift numbers above start at the integer 1.
        QCOMPARE(logic.maxOrderNumber(true, false).result(), QStringLiteral("0"));
    }

    // A failed statement reaches the caller as the query's exception.
    void failureReachesTheCaller()
    {
        // Works on the database left by emptyDatabase and makes it unusable for shift queries, so
        // this test has to stay last. The exception surfaces when the future is waited on.
        m_db->scalar(QStringLiteral("DROP TABLE shift"));
        const ShiftLogic logic(QStringLiteral("g"));
        QVERIFY_THROWS_EXCEPTION(DBException, logic.lastGeneral().waitForFinished());
        QVERIFY_THROWS_EXCEPTION(DBException, logic.personalShifts().waitForFinished());
        QVERIFY_THROWS_EXCEPTION(DBException, logic.nextGeneralShiftNumber().waitForFinished());
    }
};

KV_TEST_GUILESS_MAIN(TestShiftLogic)
#include "tst_shiftlogic.moc"
