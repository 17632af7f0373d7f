/*
 * Checks the reads around receipt items: single items, return lines, discount children, keg
 * actions, recipe changes, status times, menu numbers and sold marking codes. Most lookups are
 * rows of a static table whose lambdas receive the LogicService and return uuids, and separate
 * tests look at values. They share one standard database and leave it unchanged. The final test
 * edits rows, so it closes that database and fills its own; a test that relies on the shared one
 * has to be placed before it.
 */
#include "entities/kegaction.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "entities/receiptitemstatusat.h"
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

// An empty uuid is passed where the operation takes its keys as call arguments and the held uuid
// does not matter.
ReceiptItemLogic item(const LogicService &l, const char *uuid)
{
    return l.receiptItemLogic(QString::fromLatin1(uuid));
}

// Read against the shared picture of orderfixture.cpp.
const QList<RowCase> &rowCases()
{
    // Lookups of a single row return deleted rows as well, such as i-tea-deleted,
    // i-steak-back-deleted and ka-2, whereas the recipe changes are limited to live ones.
    static const QList<RowCase> cases{
        {"deleted item", [](auto &l) { return uuids(item(l, "i-tea-deleted").item()); }, {"i-tea-deleted"}},
        {"no item", [](auto &l) { return uuids(item(l, "i-none").item()); }, {}},
        {"return line", [](auto &l) { return uuids(item(l, "").byReturnItem("i-soup")); }, {"i-soup-back"}},
        {"deleted return line",
         [](auto &l) { return uuids(item(l, "").byReturnItem("i-steak")); },
         {"i-steak-back-deleted"}},
        {"no return line", [](auto &l) { return uuids(item(l, "i-soup").byReturnItem("i-cake")); }, {}},
        {"discount children",
         [](auto &l) {
             // The unknown parent i-none adds nothing. An empty list is a different matter: it is
             // compared with the empty text and so finds i-tea-2 in the next case, while
             // listByUuids() with an empty list finds nothing.
             return uuids(item(l, "").itemsByDiscountParentUuids({"i-tea", "i-none"}));
         },
         {"i-vodka"}},
        {"discount children of no item: empty parent text",
         [](auto &l) { return uuids(item(l, "").itemsByDiscountParentUuids({})); },
         {"i-tea-2"}},
        {"keg action", [](auto &l) { return uuids(item(l, "i-steak").kegAction()); }, {"ka-1"}},
        {"deleted keg action", [](auto &l) { return uuids(item(l, "i-tea").kegAction()); }, {"ka-2"}},
        {"no keg action", [](auto &l) { return uuids(item(l, "i-cake").kegAction()); }, {}},
        {"by uuids, newest first",
         [](auto &l) {
             // The result follows neither the order of the arguments nor the alphabet: i-soup is
             // asked for first, yet i-tea comes first.
             return uuids(item(l, "").listByUuids({"i-soup", "i-none", "i-tea"}));
         },
         {"i-tea", "i-soup"},
         true},
        {"by uuids, deleted too",
         [](auto &l) { return uuids(item(l, "").listByUuids({"i-tea-deleted"})); },
         {"i-tea-deleted"}},
        {"by no uuids", [](auto &l) { return uuids(item(l, "").listByUuids({})); }, {}},
        {"live recipe changes", [](auto &l) { return uuids(item(l, "i-steak").receiptItemRecipeChanges()); }, {"rc-1"}},
        {"status times", [](auto &l) { return uuids(l.receiptItemStatusAtlLogic("rsa-1").itemStatusAt()); }, {"rsa-1"}},
        {"status times are found by their own uuid",
         [](auto &l) { return uuids(l.receiptItemStatusAtlLogic("i-soup").itemStatusAt()); },
         {}},
    };
    return cases;
}

} // namespace

class TestReceiptItemLogic : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { m_db = OrderFixture::standardDatabase(); }
    void cleanupTestCase() { m_db.reset(); }

    void rows_data() { addCases(rowCases()); }
    void rows()
    {
        QFETCH(int, index);
        // The cases are static and have no access to the test object, so the service is passed in
        // here.
        check(rowCases().at(index), m_logic);
    }

    void nomenclatureId_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("nomenclature");
        QTest::newRow("strong alcohol") << "i-vodka" << 5;
        // The deletion mark does not hide the number.
        QTest::newRow("deleted item") << "i-tea-deleted" << 6;
        // A missing menu row and a missing item both give 0, so a caller cannot tell them apart by
        // the result.
        QTest::newRow("no menu row") << "i-orphan" << 0;
        QTest::newRow("no item") << "i-none" << 0;
    }
    void nomenclatureId()
    {
        QFETCH(QString, item);
        QFETCH(int, nomenclature);
        // The fetched variable item hides the helper function of that name, hence the direct call.
        QCOMPARE(m_logic.receiptItemLogic(item).nomenclatureId().result(), nomenclature);
    }

    // A marking code counts as sold while a live sold item carries it and no
    // live return line returns that item.
    void soldCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("sold");
        QTest::newRow("sold, its only return line deleted") << "CODE-A" << true;
        QTest::newRow("returned by a live line") << "CODE-B" << false;
        // A return line carrying the code is not itself a sale.
        QTest::newRow("only on a return line") << "CODE-C" << false;
        QTest::newRow("only on a deleted item") << "CODE-D" << false;
        // Codes are compared with regard to case, so "code-a" does not match the sold CODE-A.
        QTest::newRow("other case") << "code-a" << false;
        QTest::newRow("unknown") << "CODE-Z" << false;
        QTest::newRow("empty") << "" << false;
    }
    void soldCode()
    {
        QFETCH(QString, code);
        QFETCH(bool, sold);
        QCOMPARE(m_logic.receiptItemLogic("").isContainsCode(code).result(), sold);
    }

    // The table above compares uuids alone; this test reads further columns to show that they are
    // filled from the row.
    void ownValuesOfTheRows()
    {
        const ReceiptItem deleted = m_logic.receiptItemLogic("i-tea-deleted").item().result();
        QCOMPARE(deleted.deleted_at, qlonglong(1106));
        QCOMPARE(deleted.warehouse_writeoff_reason_uuid, QString("wr-1"));
        const ReceiptItemStatusAt times = m_logic.receiptItemStatusAtlLogic("rsa-1").itemStatusAt().result();
        // The row rsa-1 belongs to i-soup, yet the table shows that looking it up by "i-soup"
        // finds nothing: the key is the row's own uuid.
        QCOMPARE(times.receipt_item_uuid, QString("i-soup"));
        QCOMPARE(times.preparing_at, qlonglong(1003));
    }

    // The tests below close the shared database and open their own.

    void soldCodeFollowsItsReturnLine()
    {
        m_db.reset();
        TestDatabase db;
        db.migrate();
        OrderFixture f(db);
        f.fillStandard();
        // Asks anew on each call, so each check sees the edit made just before it.
        const auto sold = [this] { return m_logic.receiptItemLogic("").isContainsCode("CODE-B").result(); };
        QVERIFY(!sold());
        // Deleting the return line undoes the return, and i-tea counts as sold again. The numbers
        // 3000 and 3001 serve here merely as deletion marks.
        f.set("receipt_item", "i2-back-tea", "deleted_at", 3000);
        QVERIFY(sold());
        // With the sold item deleted as well, no live item carries CODE-B, so the answer turns
        // back to false.
        f.set("receipt_item", "i-tea", "deleted_at", 3001);
        QVERIFY(!sold());
    }

private:
    std::unique_ptr<TestDatabase> m_db;
    LogicService m_logic;
};

KV_TEST_GUILESS_MAIN(TestReceiptItemLogic)
#include "tst_receiptitemlogic.moc"
