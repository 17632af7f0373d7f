/*
 * Seeds shifts, receipts, payments, items and cash transactions into a fresh database for each
 * test and compares the JSON that ShiftReportLogic builds from them. Small helpers insert rows
 * with defaults that a test can override, and others build the expected JSON fragments or flatten
 * report rows into short text. Two views of the same money run through the tests: departments are
 * credited from item totals, while income and cash flow follow the payments. Failures such as
 * overflow and a broken statement are expected to arrive through the future of the report.
 */
#include "logic/shiftreportlogic.h"
#include "futurewait.h"
#include "orderfixture.h"
#include "shared/dbexception.h"
#include "shared/textexception.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <limits>

// Items of one receipt: (menu id, total).
using Items = QList<std::pair<int, qint64>>;

// The report of a shift over a real point database: how one receipt's
// departments share its payments, how receipts of every kind fold into the
// figures, what is left out, and that sums past 64 bits fail the report.
class TestShiftReportLogic : public QObject
{
    Q_OBJECT
private:
    // The fixture is built on a reference to this database, so the database must outlive it.
    // Declaring it first gives that order on destruction, and cleanup() keeps the same order by
    // hand.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<OrderFixture> m_f;

    // Blocks until the report is ready, so the tests can treat it as a plain value.
    QJsonObject report(const QString &uuid = QStringLiteral("s-1"))
    {
        return awaitFuture(ShiftReportLogic(uuid).report());
    }
    // createdAmount is a QVariant so that a test can store NULL as the opening amount.
    void shift(const QString &uuid, int number, qint64 createdAt, const QVariant &createdAmount)
    {
        m_f->row("shift", {{"uuid", uuid}, {"type", "general"}, {"number", number}, {"created_at", createdAt},
                           {"created_amount", createdAmount}});
    }
    // Departments 1 A, 2 B, 5 C; menus 10, 11, 15 in them.
    void departments(const QList<std::pair<int, QString>> &named)
    {
        for (const auto &[id, name] : named) {
            m_f->row("department", {{"id", id}, {"name", name}});
            // The menu id is the department id plus 9, so departments 1, 2 and 5 get menus 10, 11
            // and 14. Tests refer to departments only through these menu ids.
            menu(id + 9, id);
        }
    }
    // department is a QVariant, so a menu can have none at all or point to an id that has no
    // department row.
    void menu(int id, const QVariant &department)
    {
        m_f->row("menu", {{"id", id}, {"uuid", QStringLiteral("m-%1").arg(id)}, {"name", "блюдо"}, {"price", 100},
                          {"is_bulk", 0}, {"is_active", 1}, {"is_free_price", 0}, {"sort_position", 1}, {"updated_at", 1},
                          {"department_id", department}});
    }
    // A paid receipt of shift s-1 with one cash and one card payment (when
    // not 0) and one item per (menu id, total).
    void receipt(const QString &uuid, const QString &type, qint64 cash, qint64 cashless,
                 const Items &items, const QVariantMap &values = {})
    {
        // values is laid over the defaults, which lets a test make the receipt unpaid, deleted or
        // part of another shift.
        QVariantMap all{{"shift_uuid", "s-1"}, {"is_paid", 1}};
        all.insert(values);
        // "order" is a key of this helper and not a column. It has to be taken out of the map
        // before the rest is passed on as column values. Without it the receipt belongs to o-1, so
        // receipts share that order unless a test names another.
        const QString order = all.take("order").toString();
        m_f->receipt(uuid, order.isEmpty() ? QStringLiteral("o-1") : order, type, all);
        // Types 1 and 2 are the cash and card rows that init() inserts. A zero amount writes no
        // payment row at all, which is how a test gets a receipt without payments.
        if (cash != 0)
            m_f->row("receipt_payment", {{"uuid", uuid + "-cash"}, {"receipt_uuid", uuid}, {"payment_type_id", 1},
                                         {"amount", cash}});
        if (cashless != 0)
            m_f->row("receipt_payment", {{"uuid", uuid + "-card"}, {"receipt_uuid", uuid}, {"payment_type_id", 2},
                                         {"amount", cashless}});
        int n = 0;
        // Items are numbered from 1 in the order given, so the first item of r-1 has the uuid
        // r-1-i1.
        for (const auto &[menuId, total] : items)
            m_f->item(QStringLiteral("%1-i%2").arg(uuid).arg(++n), uuid, {{"menu_id", menuId}, {"total", total}});
    }
    void transaction(const QString &uuid, const QString &type, qint64 amount, const QVariantMap &values = {})
    {
        QVariantMap all{{"uuid", uuid}, {"shift_uuid", "s-1"}, {"type", type}, {"amount", amount}};
        all.insert(values);
        m_f->row("shift_transaction", all);
    }
    // "name cash/cashless/advance" per row, joined by ", ".
    static QString rowsText(const QJsonObject &breakdown)
    {
        QStringList rows;
        for (const QJsonValue &row : breakdown.value("rows").toArray()) {
            const QJsonObject o = row.toObject();
            rows << QStringLiteral("%1 %2/%3/%4")
                        .arg(o.value("name").toString())
                        .arg(o.value("cash").toInteger())
                        .arg(o.value("cashless").toInteger())
                        .arg(o.value("advance").toInteger());
        }
        return rows.join(", ");
    }
    // The total includes the advance part, so a sale covered fully by an earlier advance still
    // counts at its full value.
    static QJsonObject amounts(qint64 cash, qint64 cashless, qint64 advance)
    {
        return {{"cash", cash}, {"cashless", cashless}, {"advance", advance}, {"total", cash + cashless + advance}};
    }
    static QJsonObject named(const QString &name, qint64 cash, qint64 cashless, qint64 advance)
    {
        QJsonObject row = amounts(cash, cashless, advance);
        row.insert("name", name);
        return row;
    }
    // refund is passed as a positive amount and subtracted here: flow(1300, 400) has a total of
    // 900.
    static QJsonObject flow(qint64 income, qint64 refund)
    {
        return {{"income", income}, {"refund", refund}, {"total", income - refund}};
    }

private Q_SLOTS:
    void init()
    {
        // Runs before every data row as well as every plain test, so receipt uuids can repeat
        // between them. The payment types and the shift s-1, with an opening amount of 10000, are
        // there for each test.
        m_db = std::make_unique<TestDatabase>();
        m_db->migrate();
        m_f = std::make_unique<OrderFixture>(*m_db);
        m_f->row("payment_type", {{"id", 1}, {"type", "cash"}, {"name", "Наличные"}, {"icon", "cash"}});
        m_f->row("payment_type", {{"id", 2}, {"type", "card"}, {"name", "Карта"}, {"icon", "card"}});
        shift("s-1", 7, 1700000000, 10000);
    }
    void cleanup()
    {
        m_f.reset();
        m_db.reset();
    }

    // One sale over departments A (menu 10), B (11) and C (14).
    void oneSaleSharedOverDepartments_data()
    {
        QTest::addColumn<qint64>("cash");
        QTest::addColumn<qint64>("cashless");
        QTest::addColumn<Items>("items");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<qint64>("offset");
        // Each item total is split in the proportion of the payments and rounded. With 100 in cash
        // and 50 by card, A gets 33 * 100 / 150 = 22 and 33 * 50 / 150 = 11; C gets 22.67 and
        // 11.33, rounded to 23 and 11.
        QTest::newRow("paid in both ways") << qint64(100) << qint64(50) << Items{{10, 33}, {11, 33}, {14, 34}}
                                           << "A 22/11/0, B 22/11/0, C 23/11/0" << qint64(0);
        // With no payment there is nothing to split by, so the whole item total goes to the
        // advance part and appears again as the offset.
        QTest::newRow("nothing paid") << qint64(0) << qint64(0) << Items{{10, 100}} << "A 0/0/100" << qint64(100);
        QTest::newRow("paid more than the items") << qint64(100) << qint64(0) << Items{{10, 60}} << "A 60/0/0"
                                                  << qint64(0);
        // Both shares are 0.5 and round up to 1. The advance part is what remains of the item
        // total, 1 - 1 - 1 = -1, so the row still adds up to 1.
        QTest::newRow("one each for an item of one") << qint64(1) << qint64(1) << Items{{10, 1}} << "A 1/1/-1"
                                                     << qint64(-1);
        // A department whose amounts are all zero gets no row.
        QTest::newRow("items of nothing, nothing paid") << qint64(0) << qint64(0) << Items{{10, 0}} << "" << qint64(0);
        QTest::newRow("past 32 bits") << qint64(3000000000) << qint64(0) << Items{{10, 2000000000}, {11, 1000000000}}
                                      << "A 2000000000/0/0, B 1000000000/0/0" << qint64(0);
    }
    void oneSaleSharedOverDepartments()
    {
        QFETCH(qint64, cash);
        QFETCH(qint64, cashless);
        QFETCH(Items, items);
        QFETCH(QString, rows);
        QFETCH(qint64, offset);
        departments({{1, "A"}, {2, "B"}, {5, "C"}});
        receipt("r-1", "full", cash, cashless, items);
        const QJsonObject result = report();
        QCOMPARE(rowsText(result.value("sales").toObject()), rows);
        QCOMPARE(rowsText(result.value("netto").toObject()), rows);
        QCOMPARE(result.value("advances").toObject().value("offset").toInteger(), offset);
        // Income is taken from the payments and not from the split. In the first case it is 100,
        // although the cash shares of the departments add up to 67.
        QCOMPARE(result.value("income").toObject().value("cash").toObject().value("income").toInteger(), cash);
        QCOMPARE(result.value("cash_flow").toObject().value("income").toInteger(), cash);
        QCOMPARE(result.value("receipts").toObject().value("sales").toInteger(), 1);
    }

    // Sales, a return, an advance and returns of advances, with everything
    // the report leaves out around them; the whole object is compared.
    void wholeShift()
    {
        // These get menus 10 to 13. Departments 1 and 4 share a name and must merge into one row,
        // and the empty name of 3 falls under "Без цеха".
        departments({{1, "Кухня"}, {2, "Бар"}, {3, ""}, {4, "Кухня"}});
        // Menu 20 has no department and menu 21 points to one that does not exist; items of both
        // also end up under "Без цеха".
        menu(20, QVariant());
        menu(21, 99);
        // A sale in two departments, and rows that never count on it.
        receipt("r-1", "full", 1000, 0, {{10, 600}, {11, 400}});
        m_f->row("receipt_payment", {{"uuid", "r-1-gone"}, {"receipt_uuid", "r-1"}, {"payment_type_id", 1},
                                     {"amount", 5000}, {"deleted_at", 5}});
        m_f->item("r-1-gone", "r-1", {{"menu_id", 10}, {"total", 7000}, {"deleted_at", 5}});
        // Paid by card and by a payment type without a row; items without a
        // menu, without a department, with an empty name and in a second
        // department named like the first.
        receipt("r-2", "full", 0, 500, {{13, 200}, {20, 150}, {12, 100}, {99, 100}, {21, 50}});
        // Type 77 has no row in payment_type, and its 100 is counted as cashless. Together with
        // the card payment that makes 600, equal to the items: 200 for "Кухня" and 150 + 100 + 100
        // + 50 = 400 for "Без цеха".
        m_f->row("receipt_payment", {{"uuid", "r-2-odd"}, {"receipt_uuid", "r-2"}, {"payment_type_id", 77},
                                     {"amount", 100}});
        // return_uuid decides how a return is booked. This one points to a sale and lowers its
        // department, while r-5 and r-7 point to advances and only add 200 + 50 to the returned
        // figure.
        receipt("r-3", "return", 400, 0, {{11, 400}}, {{"return_uuid", "r-1"}});
        receipt("r-4", "advance", 300, 200, {{10, 500}}, {{"order", "o-2"}});
        receipt("r-5", "return", 0, 200, {{10, 200}}, {{"return_uuid", "r-4"}, {"order", "o-2"}});
        // The returned advance lies in another shift, unpaid and deleted: it still decides.
        receipt("r-6", "pre_payment", 0, 0, {}, {{"shift_uuid", "s-2"}, {"is_paid", 0}, {"deleted_at", 9}});
        receipt("r-7", "return", 0, 50, {}, {{"return_uuid", "r-6"}, {"order", "o-3"}});
        // A sale without an order and without payments.
        receipt("r-8", "full", 0, 0, {{11, 250}}, {{"order", "-"}});
        m_f->set("receipt", "r-8", "order_uuid", OrderFixture::empty());
        // Never counted: unpaid, deleted, another shift.
        receipt("r-9", "full", 999, 0, {{10, 999}}, {{"is_paid", 0}, {"order", "o-9"}});
        // Together with the receipts around it, each fails one condition only. All three use o-9,
        // so counting one by mistake would also raise orders_count.
        receipt("r-10", "full", 999, 0, {{10, 999}}, {{"deleted_at", 7}, {"order", "o-9"}});
        receipt("r-11", "full", 999, 0, {{10, 999}}, {{"shift_uuid", "s-2"}, {"order", "o-9"}});
        transaction("t-1", "expense", 100);
        transaction("t-2", "cash-in-transit", 50);
        transaction("t-3", "replenishment", 70);
        transaction("t-4", "replenishment", 30);
        // This type is neither a withdrawal nor a replenishment, so its 999 must not show in any
        // figure.
        transaction("t-5", "collection", 999);
        transaction("t-6", "expense", 500, {{"deleted_at", 3}});
        transaction("t-7", "expense", 1000, {{"shift_uuid", "s-2"}});

        // Cash flow: 10000 + 1300 - 400 + 100 - 150 = 10850, where 1300 is the sale of 1000 plus
        // the advance of 300. Sales less returns give 1850 - 400 = 1450, and payments in less
        // payments out give 2100 - 650 = 1450. The two agree here because the advance of 500 is
        // matched by 250 returned and 250 offset.
        const QJsonObject expected{
            {"number", 7},
            {"created_at", 1700000000},
            {"receipts", QJsonObject{{"sales", 3}, {"returns", 3}, {"advances", 1}, {"total", 7}}},
            {"sales", QJsonObject{{"rows", QJsonArray{named("Бар", 400, 0, 250), named("Без цеха", 0, 400, 0),
                                                      named("Кухня", 600, 200, 0)}},
                                  {"total", amounts(1000, 600, 250)}}},
            {"returns", QJsonObject{{"rows", QJsonArray{named("Бар", 400, 0, 0)}}, {"total", amounts(400, 0, 0)}}},
            {"netto", QJsonObject{{"rows", QJsonArray{named("Бар", 0, 0, 250), named("Без цеха", 0, 400, 0),
                                                      named("Кухня", 600, 200, 0)}},
                                  {"total", amounts(600, 600, 250)}}},
            {"advances", QJsonObject{{"cash", 300}, {"cashless", 200}, {"returned", 250}, {"offset", 250}}},
            {"income", QJsonObject{{"cash", flow(1300, 400)}, {"cashless", flow(800, 250)}, {"total", flow(2100, 650)}}},
            {"cash_flow", QJsonObject{{"opening", 10000}, {"income", 1300}, {"refund", 400}, {"replenishment", 100},
                                      {"withdrawal", 150}, {"balance", 10850}}},
            {"revenue", 1450},
            {"income_total", 1450},
            {"receipts_count", 7},
            {"orders_count", 3},
            {"replenishment", 100},
            {"withdrawal", 150}};
        const QJsonObject result = report();
        // Comparing key by key names the figure that differs. The comparison of key lists after
        // the loop catches keys the report has beyond the expected ones.
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QVERIFY2(result.value(it.key()) == it.value(), qPrintable(it.key()));
        QCOMPARE(result.keys(), expected.keys());
    }

    // A department that was only returned stands in netto with negative amounts.
    void onlyReturnedDepartment()
    {
        departments({{1, "A"}, {2, "B"}});
        // The returned sale lies in s-2, so s-1 sees only the return. Department B has no sale to
        // subtract from and ends at -100, which gives a revenue of 50 - 100 = -50.
        receipt("r-1", "full", 100, 0, {{10, 100}}, {{"shift_uuid", "s-2"}});
        receipt("r-2", "full", 50, 0, {{10, 50}});
        receipt("r-3", "return", 0, 100, {{11, 100}}, {{"return_uuid", "r-1"}});
        const QJsonObject result = report();
        QCOMPARE(rowsText(result.value("netto").toObject()), "A 50/0/0, B 0/-100/0");
        QCOMPARE(result.value("revenue").toInteger(), -50);
        QCOMPARE(result.value("income_total").toInteger(), -50);
    }

    // No receipts and no transactions: zeros, empty rows, the balance is the
    // opening amount (none stored reads as 0).
    void emptyShift_data()
    {
        QTest::addColumn<QVariant>("opening");
        QTest::newRow("opened with 2500") << QVariant(2500);
        QTest::newRow("no opening amount") << QVariant();
    }
    void emptyShift()
    {
        QFETCH(QVariant, opening);
        shift("s-3", 2, 1700000100, opening);
        const QJsonObject result = report("s-3");
        QCOMPARE(result.value("number").toInt(), 2);
        QCOMPARE(result.value("receipts").toObject(),
                 QJsonObject({{"sales", 0}, {"returns", 0}, {"advances", 0}, {"total", 0}}));
        for (const char *key : {"sales", "returns", "netto"}) {
            QCOMPARE(result.value(key).toObject().value("rows").toArray(), QJsonArray());
            QCOMPARE(result.value(key).toObject().value("total").toObject(), amounts(0, 0, 0));
        }
        // An invalid QVariant converts to 0, so one comparison serves both the stored amount and
        // the missing one.
        QCOMPARE(result.value("cash_flow").toObject().value("balance").toInteger(), opening.toLongLong());
        QCOMPARE(result.value("orders_count").toInteger(), 0);
    }

    // A uuid of no shift, a quote included, gives an empty object.
    void unknownShift_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::newRow("unknown") << "s-9";
        QTest::newRow("quoted") << "s-1' OR '1'='1";
        QTest::newRow("empty") << "";
    }
    void unknownShift()
    {
        QFETCH(QString, uuid);
        // Gives s-1 some data, so a quoted uuid that was pasted into the SQL text would find a
        // shift and return a filled report.
        receipt("r-1", "full", 100, 0, {});
        QCOMPARE(report(uuid), QJsonObject());
    }

    // Sums beyond 64 bits fail the report instead of wrapping; a failed
    // statement fails it with its database error.
    void failures()
    {
        departments({{1, "A"}});
        // This is 2^62. One such payment fits into 64 signed bits, but two add up to 2^63, one
        // more than the maximum.
        const qint64 big = std::numeric_limits<qint64>::max() / 2 + 1;
        receipt("r-1", "full", big, 0, {});
        QCOMPARE(report().value("income").toObject().value("cash").toObject().value("income").toInteger(), big);
        receipt("r-2", "full", big, 0, {}, {{"order", "o-2"}});
        QVERIFY(failsWith<TextException>(ShiftReportLogic("s-1").report()));

        // The overflowing receipts are still stored, yet the expected exception is now the one of
        // the failed statement.
        m_db->scalar("DROP TABLE shift_transaction");
        QVERIFY(failsWith<DBException>(ShiftReportLogic("s-1").report()));
    }
};

KV_TEST_GUILESS_MAIN(TestShiftReportLogic)
#include "tst_shiftreportlogic.moc"
