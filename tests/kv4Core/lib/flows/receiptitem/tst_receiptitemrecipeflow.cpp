/*
 * Checks how a submitted set of modifiers is merged into the rows stored for a receipt line: which
 * are left alone, repriced in place, added or marked deleted, and what total the line ends with.
 * init() seeds line i-1 at 1030 with two modifier rows, send() submits a complete replacement set,
 * and the small query helpers read the outcome. Expected totals follow one sum: the base of 1000
 * plus price times quantity of each live option, removals adding 0. The last test passes one
 * faulty modifier to "create_receipt_item" as well, since both commands must refuse it alike.
 */
#include "appcore/appenv.h"
#include "flowbench.h"
#include "flowrecords.h"
#include "testcaseregistry.h"

#include <QJsonArray>
#include <QTest>

using namespace FlowRecords;

namespace {

// A modifier that adds something, told apart by recipeChangeToId. The price is the one the request
// claims: sending 35 for option 3 reprices the row but leaves its stored base_price at 30.
QJsonObject option(int id, double qty, int price)
{
    return {{"recipeChangeToId", id}, {"qty", qty}, {"price", price}, {"stepQuantity", 1}};
}

// A removal names its recipe and ingredient by number, while the stored row holds uuids. The rows
// seeded in init() join the two: removal(1, 1) stands for 'rcp-1' and 'n-1', the pair kept in c-2.
QJsonObject removal(int recipeId, int nomenclatureId)
{
    return {{"isRemoved", true}, {"remove_nomenclature_recipe_id", recipeId}, {"remove_nomenclature_id", nomenclatureId}};
}

} // namespace

// "change_receipt_item_recipe" on a real database through the dispatcher:
// line i-1 of order o-1 (selected) has option 3 once (30) and the removal of
// ingredient n-1 of recipe rcp-1; i-9 belongs to order o-2.
class TestReceiptItemRecipeFlow : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FlowBench> m_bench;

    // The array is the whole set wanted, not a list of edits, so send({}) asks for a line without
    // modifiers. The flow expects it wrapped twice, as "modItems" inside "mod_items".
    FlowBench::Outcome send(const QJsonArray &items, const QString &uuid = QStringLiteral("i-1"))
    {
        return m_bench->dispatch("change_receipt_item_recipe",
                                 {{"receipt_item_uuid", uuid}, {"mod_items", QJsonObject{{"modItems", items}}}});
    }
    QVariant scalar(const QString &sql, const QVariantList &binds = {}) { return m_bench->scalar(sql, binds); }
    // A column name cannot be a bound value in SQL, so it is spliced into the text; the callers
    // here pass literals.
    QVariant itemColumn(const char *name)
    {
        return scalar(QStringLiteral("SELECT %1 FROM receipt_item WHERE uuid = 'i-1'").arg(QLatin1String(name)));
    }
    // Counts over all lines, not just i-1. That works because init() gives modifiers to i-1 alone,
    // and it also lets modifierWithoutOption() notice rows written for a newly created line.
    int liveChanges()
    {
        return scalar("SELECT COUNT(*) FROM receipt_item_recipe_change WHERE deleted_at IS NULL").toInt();
    }
    // The request form of rows c-1 and c-2. It must match the inserts in init(), or
    // unchangedWritesNothing() would send a real change.
    static QJsonArray storedRequest() { return {option(3, 1, 30), removal(1, 1)}; }

private Q_SLOTS:
    void init()
    {
        m_bench = std::make_unique<FlowBench>();
        User user;
        user.id = 5;
        user.access = QString(30, 'a');
        m_bench->env().user.set(user);
        m_bench->openShift();
        m_bench->store(QList<Order>{order("o-1"), order("o-2")});
        m_bench->store(QList<Receipt>{receipt("r-1", "o-1"), receipt("r-2", "o-2")});
        ReceiptItem line = item("i-1", "r-1");
        // Both flags start as true so that emptySetDropsAll() can see them part: in_work falls to
        // 0 while is_recipe_change stays 1.
        line.is_recipe_change = true;
        line.in_work = true;
        // Base 1000 plus option 3 once at 30.
        line.total = 1030;
        line.price = 1030;
        m_bench->store(QList<ReceiptItem>{line, item("i-9", "r-2")});
        m_bench->exec("INSERT INTO recipe (id, uuid, nomenclature_id, created_at, updated_at) VALUES (1, 'rcp-1', 1, "
                      "1, 1)");
        // Ingredient 2 is not used by a stored modifier; "removal swapped" turns to it.
        m_bench->exec("INSERT INTO nomenclature (id, uuid, type, name, created_at, updated_at) VALUES "
                      "(1, 'n-1', 'goods', 'onion', 1, 1), (2, 'n-2', 'goods', 'salt', 1, 1)");
        // Option 4 is in the catalogue but not on the line, so it serves as the one to add, for
        // 50.
        m_bench->exec("INSERT INTO recipe_change_to (id, recipe_change_id, price) VALUES (3, 1, 30), (4, 1, 50)");
        // Option 5 has a row but also a deletion time; a lookup by id that ignored deleted_at
        // would accept it.
        m_bench->exec("INSERT INTO recipe_change_to (id, recipe_change_id, price, deleted_at) VALUES (5, 1, 40, 1)");
        // The two kinds of row differ in what identifies them: c-1 has an option id and no removal
        // uuids, c-2 has option id 0, is_removed set and both uuids.
        m_bench->exec("INSERT INTO receipt_item_recipe_change (uuid, receipt_item_uuid, base_price, price, total, "
                      "quantity, recipe_change_to_id, discount_amount, discount_receipt_amount, is_removed, "
                      "removed_nomenclature_recipe_uuid, removed_nomenclature_uuid, created_at, updated_at) VALUES "
                      "('c-1', 'i-1', 30, 30, 30, 1, 3, 0, 0, 0, NULL, NULL, 1, 1), "
                      "('c-2', 'i-1', 0, 0, 0, 0, 0, 0, 0, 1, 'rcp-1', 'n-1', 1, 1)");
        m_bench->env().selectedOrder.set(order("o-1"));
        m_bench->clearSeen();
    }
    void cleanup() { m_bench.reset(); }

    // The stored set sent again writes, journals and announces nothing.
    void unchangedWritesNothing()
    {
        const FlowBench::Outcome outcome = send(storedRequest());
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        QCOMPARE(m_bench->journalCount(), 0);
        QVERIFY(m_bench->tablesChanged.isEmpty());
        // A set that differs would take the line out of work, as emptySetDropsAll() shows, so the
        // 1 here confirms that the line was not touched.
        QCOMPARE(itemColumn("in_work").toInt(), 1);
    }

    // An empty set writes every modifier off; the line is repriced to its
    // base, leaves work, and keeps its modified flag.
    void emptySetDropsAll()
    {
        QVERIFY(send({}).ok);
        QCOMPARE(liveChanges(), 0);
        // 1030 minus 30 for option 3; dropping the removal moves no money because it is priced 0.
        QCOMPARE(itemColumn("total").toInt(), 1000);
        QCOMPARE(itemColumn("in_work").toInt(), 0);
        QCOMPARE(itemColumn("is_recipe_change").toInt(), 1);
        QCOMPARE(m_bench->journal("c-1").size(), 1);
        // One set in the list means one announcement for the whole change, naming the receipt and
        // the order along with the line.
        QCOMPARE(m_bench->tablesChanged,
                 QList<QSet<QString>>({{"receipt_item_recipe_change", "receipt_item", "receipt", "order"}}));
    }

    // Modifiers are told apart by their option or by the removed ingredient:
    // a new quantity reprices the row in place (base price kept), a new
    // option or removal adds a row, an option named twice counts once.
    void changesByIdentity_data()
    {
        QTest::addColumn<QJsonArray>("items");
        QTest::addColumn<int>("live");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("total");
        // 1000 + 2 × 35 = 1070. Both modifiers match stored rows, so the row count stays at 2.
        QTest::newRow("new quantity") << QJsonArray{option(3, 2, 35), removal(1, 1)} << 2 << 2 << 1070;
        // 1000 + 30 + 50 = 1080, with one row more than before.
        QTest::newRow("option added") << QJsonArray{option(3, 1, 30), option(4, 1, 50), removal(1, 1)} << 3 << 3
                                      << 1080;
        // Another ingredient is another identity: the old removal stays in the table as deleted
        // and a new row joins it, giving three rows of which two are live. The total keeps 1030.
        QTest::newRow("removal swapped") << QJsonArray{option(3, 1, 30), removal(1, 2)} << 2 << 3 << 1030;
        // The first naming wins: 2 × 35 gives 1070, whereas taking the second would give 1000 + 5
        // × 35 = 1175 and adding both up 1245.
        QTest::newRow("named twice") << QJsonArray{option(3, 2, 35), option(3, 5, 35), removal(1, 1)} << 2 << 2
                                     << 1070;
    }
    void changesByIdentity()
    {
        QFETCH(QJsonArray, items);
        QFETCH(int, live);
        QFETCH(int, rows);
        QFETCH(int, total);
        const FlowBench::Outcome outcome = send(items);
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        QCOMPARE(liveChanges(), live);
        // Deleted rows are counted too; the gap between this number and the live one tells an
        // update in place from a delete followed by an insert.
        QCOMPARE(scalar("SELECT COUNT(*) FROM receipt_item_recipe_change").toInt(), rows);
        QCOMPARE(itemColumn("total").toInt(), total);
        QCOMPARE(scalar("SELECT base_price FROM receipt_item_recipe_change WHERE uuid = 'c-1'").toInt(), 30);
        // Each data row keeps exactly one removal in its set, the swapped one included, so a
        // single expected count serves them all.
        QCOMPARE(scalar("SELECT COUNT(*) FROM receipt_item_recipe_change WHERE is_removed = 1 AND "
                        "deleted_at IS NULL AND price = 0 AND total = 0 AND base_price = 0")
                     .toInt(),
                 1);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<bool>("shiftOpen");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("message");
        const QString title = QStringLiteral("Невозможно изменить заказ!");
        QTest::newRow("no access") << "i-1" << false << "Смена закрыта" << title;
        // A uuid that names no live line of the order, and an empty one, are refused as any such request is.
        QTest::newRow("unknown line") << "x'--" << true << "" << "Не найдены позиции";
        QTest::newRow("no line") << "" << true << "receipt_item_uuid" << "Неверные данные";
        QTest::newRow("another order") << "i-9" << true << "Позиция другого заказа" << title;
    }
    void refusals()
    {
        QFETCH(QString, uuid);
        QFETCH(bool, shiftOpen);
        QFETCH(QString, description);
        QFETCH(QString, message);
        if (!shiftOpen)
            m_bench->closeShift(1);
        // Runs after the optional closing of the shift, so that what the closing recorded is not
        // counted against the request.
        m_bench->clearSeen();
        // For i-1 this set would be a real change, adding option 4 and dropping both stored
        // modifiers, which would leave one live row. The live count of 2 below therefore shows
        // that the refusal wrote nothing.
        const FlowBench::Outcome outcome = send({option(4, 1, 50)}, uuid);
        QCOMPARE(outcome.message, message);
        QCOMPARE(outcome.description, description);
        QCOMPARE(m_bench->journalCount(), 0);
        QVERIFY(m_bench->tablesChanged.isEmpty());
        QCOMPARE(liveChanges(), 2);
    }

    // A modifier that adds is charged for its option, so it names one the
    // catalogue holds: an option id that is no id, none, or one the catalogue
    // does not hold refuses the whole request with nothing written, for the
    // line's recipe and for a new line alike.
    void modifierWithoutOption_data()
    {
        QTest::addColumn<QJsonValue>("option");
        QTest::newRow("null") << QJsonValue(QJsonValue::Null);
        // Digits in a string are not taken for a number, although "12" would convert.
        QTest::newRow("text") << QJsonValue("12");
        QTest::newRow("true") << QJsonValue(true);
        QTest::newRow("fraction") << QJsonValue(0.5);
        // One above 2147483647, the largest 32-bit signed integer, so it must be refused rather
        // than wrapped or cut.
        QTest::newRow("2^31") << QJsonValue(2147483648.0);
        QTest::newRow("[]") << QJsonValue(QJsonArray());
        QTest::newRow("{}") << QJsonValue(QJsonObject());
        QTest::newRow("0") << QJsonValue(0);
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined);
        // 999 has no row at all, while 5 in the next row has one that is marked deleted; both get
        // the same refusal.
        QTest::newRow("not in the catalogue") << QJsonValue(999);
        QTest::newRow("removed from the catalogue") << QJsonValue(5);
    }
    void modifierWithoutOption()
    {
        // The local variable hides the helper option(), so the modifier is put together by hand;
        // the helper takes an int and could not carry null, text or a missing key anyway.
        QFETCH(QJsonValue, option);
        // Quantity and price equal those of the stored option 3, which leaves the option id as the
        // ground for refusal.
        QJsonObject modifier{{"qty", 1}, {"price", 30}, {"stepQuantity", 1}};
        if (!option.isUndefined())
            modifier.insert("recipeChangeToId", option);
        // Taken before the loop, because "create_receipt_item" would add a line if it went
        // through.
        const int lines = scalar("SELECT COUNT(*) FROM receipt_item").toInt();
        m_bench->clearSeen();
        for (const auto &[flow, args] : QList<QPair<QString, QJsonObject>>{
                 {"change_receipt_item_recipe", {{"receipt_item_uuid", "i-1"}}}, {"create_receipt_item", {{"id", 7}}}}) {
            QJsonObject request = args;
            request.insert("mod_items", QJsonObject{{"modItems", QJsonArray{modifier}}});
            const FlowBench::Outcome outcome = m_bench->dispatch(flow, request);
            QCOMPARE(outcome.message, "Неверные данные");
            QCOMPARE(outcome.description, "recipeChangeToId");
        }
        QCOMPARE(m_bench->journalCount(), 0);
        QCOMPARE(liveChanges(), 2);
        QCOMPARE(scalar("SELECT COUNT(*) FROM receipt_item").toInt(), lines);
    }
};

KV_TEST_GUILESS_MAIN(TestReceiptItemRecipeFlow)
#include "tst_receiptitemrecipeflow.moc"
