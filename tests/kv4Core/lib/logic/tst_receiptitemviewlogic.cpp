/*
 * Runs the receipt item view against one seeded database and compares its rows with literal
 * expected values. initTestCase() migrates the database and inserts the rows of point() once; the
 * tests then read those same rows, so a changed seed row moves numbers in several of them. They
 * reach the view mostly through view(), which sets the grouping and horeca flags in a fresh AppEnv
 * and waits for the future. One test changes the schema for a moment and has to put it back, since
 * the database is shared.
 */
#include "appcore/appenv.h"
#include "futurewait.h"
#include "listmodelcase.h"
#include "logic/receiptitemviewlogic.h"
#include "menuseed.h"
#include "shared/dbexception.h"
#include "testcaseregistry.h"

#include <QTest>

using namespace MenuSeed;

namespace {

// One receipt item: uuid, menu item, receipt, quantity, total, status, created_at.
QString line(const QString &uuid, int menuId, const QString &receipt, const QString &quantity, int total,
             const QString &status, int createdAt, const QString &extra = QString())
{
    // All values go into one arg() call, which fills the placeholders in a single pass, so a value
    // that itself contains a percent sign and digit is left alone. The values are pasted between
    // quotes unescaped and must hold no single quote. Quantity is passed as text so that '0.5' and
    // '-1' reach the SQL as written. Each item gets price 100 and discount_receipt 1, which makes
    // sums over a group easy to foresee.
    QString sql = QStringLiteral("INSERT INTO receipt_item (uuid, receipt_uuid, menu_id, menu_price, recipe_price, "
                                 "price, quantity, total, discount_receipt, status, created_at, is_recipe_change) "
                                 "VALUES ('%1', '%3', %2, 100, 0, 100, %4, %5, 1, '%6', %7, 0)")
                      .arg(uuid, QString::number(menuId), receipt, quantity, QString::number(total), status,
                           QString::number(createdAt));
    // A non-empty extra is a raw SET list, applied to the new row by a second statement in the
    // same string, after a semicolon. point() passes its strings through split() before they are
    // executed.
    if (!extra.isEmpty())
        sql += QStringLiteral("; UPDATE receipt_item SET %1 WHERE uuid = '%2'").arg(extra, uuid);
    return sql;
}

// Order o-1 in a shift with a full receipt and an unpaid advance receipt;
// order o-2 outside a shift with an unpaid and a paid advance and a full receipt.
QStringList point()
{
    // Each letter of an item uuid is one case: b is bulk, c has payment object 31, e has recipe
    // changes, g sums to zero, h is strong alcohol, x is deleted. Item y-1 sits in the unpaid
    // advance of o-1, so it gives no row there, yet its quantity counts in the position's total:
    // a-1, a-2, e-1 and y-1 make 1 + 2 + 1 + 4 = 8, and the deleted x-1 adds nothing.
    return split({
        menu(1, 1), menu(2, 2, "is_bulk = 1"), menu(3, 3, "kkt_payment_object_id = 31"),
        menu(4, 4, "kkt_payment_object_id = NULL, nomenclature_id = NULL"),
        menu(5, 5, "kkt_payment_object_id = 2, nomenclature_id = 5"),
        QStringLiteral("INSERT INTO kkt_payment_object (id, system_code, system_name) VALUES (1, '1', 'Товар'), "
                       "(31, '31', 'Марк'), (2, '1', 'Товар')"),
        QStringLiteral("INSERT INTO nomenclature (id, uuid, name, sale_specification, created_at, updated_at) VALUES "
                       "(1, 'n-1', 'Суп', 'simple', 1, 1), (2, 'n-2', 'Квас', 'simple', 1, 1), (3, 'n-3', 'Сыр', "
                       "'simple', 1, 1), (5, 'n-5', 'Виски', 'strong_alcohol', 1, 1), (8, 'n-8', 'Сироп', NULL, 1, "
                       "1), (9, 'n-9', 'Лук', NULL, 1, 1)"),
        QStringLiteral("INSERT INTO recipe (id, uuid, nomenclature_id, name, is_active, created_at, updated_at) "
                       "VALUES (1, 'r-1', 8, 'Ваниль', 1, 1, 1), (2, 'r-2', 8, 'Старый', 0, 1, 1)"),
        QStringLiteral("INSERT INTO recipe_change_to (id, nomenclature_id, nomenclature_recipe_id) VALUES (1, 8, 1), "
                       "(2, 8, 2)"),
        QStringLiteral("INSERT INTO `order` (uuid, shift_uuid) VALUES ('o-1', 's-1'), ('o-2', '')"),
        QStringLiteral("INSERT INTO receipt (uuid, order_uuid, type, is_paid) VALUES ('f-1', 'o-1', 'full', 0), "
                       "('p-1', 'o-1', 'pre_payment', 0), ('p-2', 'o-2', 'pre_payment', 0), ('p-3', 'o-2', "
                       "'pre_payment', 1), ('f-2', 'o-2', 'full', 0)"),
        // Two like items of a simple position: one row when grouped.
        line("a-1", 1, "f-1", "1", 100, "ready", 100), line("a-2", 1, "f-1", "2", 200, "pending", 90),
        line("b-1", 2, "f-1", "0.5", 50, "pending", 110), line("b-2", 2, "f-1", "0.5", 50, "pending", 111),
        line("c-1", 3, "f-1", "1", 70, "preparing", 120), line("c-2", 3, "f-1", "1", 70, "preparing", 121),
        line("e-1", 1, "f-1", "1", 130, "pending", 130, "is_recipe_change = 1, markcode = 'MDEwNDYw!!'"),
        line("g-1", 4, "f-1", "1", 40, "ready", 140), line("g-2", 4, "f-1", "-1", -40, "ready", 141),
        line("h-1", 5, "f-1", "1", 900, "ready", 150), line("h-2", 5, "f-1", "1", 900, "ready", 151),
        line("x-1", 1, "f-1", "1", 100, "ready", 160, "deleted_at = 5"),
        line("y-1", 1, "p-1", "4", 400, "ready", 170),
        line("z-1", 1, "p-2", "1", 100, "ready", 180), line("z-2", 1, "p-3", "1", 100, "ready", 181),
        line("z-3", 1, "f-2", "1", 100, "ready", 182),
        QStringLiteral("INSERT INTO receipt_item_recipe_change (uuid, receipt_item_uuid, recipe_change_to_id, price, "
                       "quantity, is_removed, removed_nomenclature_uuid, removed_nomenclature_recipe_uuid, "
                       "deleted_at) VALUES ('rc-1', 'e-1', 1, 30, 1.5, 0, NULL, NULL, NULL), ('rc-2', 'e-1', NULL, "
                       "0, 1, 1, 'n-9', 'r-none', NULL), ('rc-3', 'e-1', 2, 10, 1, 0, NULL, NULL, NULL), ('rc-4', "
                       "'e-1', 1, 10, 1, 0, NULL, NULL, 5)"),
    });
}

// An element that is not a string becomes an empty entry instead of being dropped, so the list
// stays as long as the array.
QStringList uuidsOf(const QJsonArray &array)
{
    QStringList list;
    for (const QJsonValue &v : array)
        list << v.toString();
    return list;
}

} // namespace

class TestReceiptItemViewLogic : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A failed comparison here makes Qt Test skip the test functions, so none of them runs on a
    // half-filled database.
    void initTestCase()
    {
        // The tables must exist before the seed is inserted. execAll() is expected to return an
        // empty string, and a mismatch prints the text it returned instead.
        m_db.migrate();
        QCOMPARE(execAll(m_db, point()), QString());
    }

    void conditions()
    {
        // The outer spaces and the brackets belong to the expected text: they let the fragment
        // stand next to AND or OR in a larger condition without changing how it groups.
        QCOMPARE(ReceiptItemViewLogic::nullOrEmptyCondition(QStringLiteral("o.x")),
                 QStringLiteral(" (o.x IS NULL OR o.x = '') "));
        QCOMPARE(ReceiptItemViewLogic::notNullOrEmptyCondition(QStringLiteral("o.x")),
                 QStringLiteral(" (o.x IS NOT NULL AND o.x != '') "));
    }

    // Like items of a simple position merge; bulk positions, recipe changes,
    // marked goods (code 31) and sale kinds other than "simple" never do; a
    // position without payment object or nomenclature may.
    void grouped()
    {
        // The first flag turns grouping on, the second marks the point as horeca.
        const QList<ReceiptItemRow> rows = view(QStringLiteral("o-1"), true, true);
        QStringList groups;
        for (const ReceiptItemRow &row : rows)
            groups << uuidsOf(row.uuids_array).join('+');
        // a-2 precedes a-1 although it was inserted later: its created_at is 90 against 100, so
        // time decides the order inside a group. Later checks use positions in this list, so a new
        // seed item in o-1 shifts them.
        QCOMPARE(groups, (QStringList{"a-2+a-1", "b-1", "b-2", "c-1", "c-2", "e-1", "g-1+g-2", "h-1", "h-2"}));

        const ReceiptItemRow &soup = rows.at(0);
        // Quantities 1 and 2 give 3, and totals 100 and 200 give 300; the price of 100 agrees with
        // 300 / 3.
        QCOMPARE(soup.group_quantity, 3.0);
        QCOMPARE(soup.total_price, 300);
        QCOMPARE(soup.price, 100);
        // Both merged items carry a discount_receipt of 1, and the group holds their sum.
        QCOMPARE(soup.group_discount_receipt, 2);
        // The status counts add up quantities, not items: a-1 is ready with quantity 1, and a-2
        // alone makes the pending count 2.
        QCOMPARE(soup.count_ready_items, 1);
        QCOMPARE(soup.count_pending_items, 2);
        QCOMPARE(soup.count_preparing_items, 0);
        QCOMPARE(soup.order_uuid, QStringLiteral("o-1"));
        QCOMPARE(soup.name, QStringLiteral("Позиция 1"));
        QCOMPARE(soup.carbohydrate, QStringLiteral("1.5"));
        // Every live item of the position in the whole order, whatever its receipt.
        QCOMPARE(soup.total_by_menu_id, 8.0);
        QVERIFY(soup.is_horeca);

        // Position 3 is c-1. Its payment object stores the code as the text '31', while the row
        // gives it as a number.
        const ReceiptItemRow &marked = rows.at(3);
        QVERIFY(marked.is_marked);
        QCOMPARE(marked.kpo_system_code, 31);
        // Quantities summing to 0 give price 0.
        QCOMPARE(rows.at(6).price, 0);
        // g-1 and g-2 have quantities 1 and -1; the pair still forms a row instead of vanishing.
        QCOMPARE(rows.at(6).group_quantity, 0.0);
        // Position 7 is h-1. Its payment object has code 1, like ordinary goods, so only the
        // sale_specification of nomenclature 5 sets it apart.
        QVERIFY(rows.at(7).is_strong_alcohol);
        QVERIFY(!rows.at(7).is_keg);
        // Comparing the two booleans checks both directions: e-1 must have modifiers and the other
        // rows must have none.
        for (const ReceiptItemRow &row : rows)
            QCOMPARE(row.modifiers.isEmpty(), row.uuid != QLatin1String("e-1"));
    }

    // One row per item: its own totals and each status count its own quantity.
    void onePerLine()
    {
        const QList<ReceiptItemRow> rows = view(QStringLiteral("o-1"), false, false);
        QStringList uuids;
        for (const ReceiptItemRow &row : rows) {
            uuids << row.uuid;
            // uuids_array is filled without grouping too, with the row's own uuid, so a reader of
            // the rows can treat both modes alike.
            QCOMPARE(uuidsOf(row.uuids_array), QStringList{row.uuid});
            QCOMPARE(row.group_quantity, row.quantity);
            QVERIFY(!row.is_horeca);
        }
        // The same eleven live items as in the grouped list, in the same order of created_at, with
        // the a and g pairs now apart.
        QCOMPARE(uuids, (QStringList{"a-2", "a-1", "b-1", "b-2", "c-1", "c-2", "e-1", "g-1", "g-2", "h-1", "h-2"}));
        // a-2 is a single item of quantity 2, hence a pending count of 2, a total of 200 and a
        // price of 100.
        const ReceiptItemRow &pending = rows.at(0);
        QCOMPARE(pending.count_pending_items, 2);
        QCOMPARE(pending.count_ready_items, 0);
        QCOMPARE(pending.price, 100);
        QCOMPARE(pending.total_price, 200);
    }

    // An order outside a shift shows only its unpaid advance receipts.
    void orderOutsideAShift_data()
    {
        // Both modes have to choose the same receipts, so the one expected item is checked with
        // grouping on and off.
        QTest::addColumn<bool>("grouped");
        QTest::newRow("grouped") << true;
        QTest::newRow("one per line") << false;
    }
    void orderOutsideAShift()
    {
        QFETCH(bool, grouped);
        const QList<ReceiptItemRow> rows = view(QStringLiteral("o-2"), grouped, false);
        // The size is compared first because a failed QCOMPARE leaves the function, which keeps
        // first() from being called on an empty list. z-2 in the paid advance and z-3 in the full
        // receipt must not appear.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().uuid, QStringLiteral("z-1"));
    }

    // The modifiers of an item with recipe changes, and its markcode decoded.
    void modifiersAndMarkcode()
    {
        const QList<ReceiptItemRow> rows = view(QStringLiteral("o-1"), false, false);
        const ReceiptItemRow &changed = rows.at(6);
        QCOMPARE(changed.uuid, QStringLiteral("e-1"));
        QVERIFY(changed.is_have_mod);
        // The seeded markcode ends in '!!', and nothing of that ending may show in the result.
        QCOMPARE(changed.markcode, QStringLiteral("010460"));
        // The map sorts by uuid, so these checks do not depend on the order of the modifiers in
        // the array.
        QMap<QString, QJsonObject> byUuid;
        for (const QJsonValue &m : changed.modifiers)
            byUuid.insert(m.toObject().value("uuid").toString(), m.toObject());
        // rc-4 has deleted_at set and is left out.
        QCOMPARE(byUuid.keys(), (QStringList{"rc-1", "rc-2", "rc-3"}));
        // The change leads to nomenclature 8 and its active recipe 1, whose name is added in
        // brackets.
        QCOMPARE(byUuid["rc-1"].value("recipeName").toString(), QStringLiteral("Сироп (Ваниль)"));
        QCOMPARE(byUuid["rc-1"].value("recipePrice").toInt(), 30);
        QCOMPARE(byUuid["rc-1"].value("quantity").toDouble(), 1.5);
        QVERIFY(!byUuid["rc-1"].value("isRemoved").toBool());
        // rc-2 has no recipe_change_to_id, so its name comes from removed_nomenclature_uuid. The
        // recipe uuid 'r-none' matches no row, and the name stands without brackets.
        QCOMPARE(byUuid["rc-2"].value("recipeName").toString(), QStringLiteral("Лук"));
        QVERIFY(byUuid["rc-2"].value("isRemoved").toBool());
        // The recipe of rc-3 is not active: the name alone.
        QCOMPARE(byUuid["rc-3"].value("recipeName").toString(), QStringLiteral("Сироп"));
        // The exact number of keys makes an added or dropped modifier field show up here.
        QCOMPARE(byUuid["rc-3"].size(), 6);

        // Asked for one item directly, the modifiers must equal those in the view, order included,
        // since comparing JSON arrays is sensitive to order.
        QCOMPARE(awaitFuture(ReceiptItemViewLogic().arrayModifiers(QStringLiteral("e-1"))), changed.modifiers);
        const QFuture<QJsonArray> none = ReceiptItemViewLogic().arrayModifiers(QString());
        // For an empty uuid the future has to be finished on return, so this is checked without
        // waiting.
        QVERIFY(none.isFinished());
        QVERIFY(none.result().isEmpty());
    }

    // Uuids are bound: a quote selects nothing and breaks nothing; an order
    // without items gives no rows.
    void badOrders_data()
    {
        QTest::addColumn<QString>("order");
        // Pasted into the SQL text, this value would turn the condition into one that is true for
        // other orders as well.
        QTest::newRow("quote") << QStringLiteral("o-1' OR '1'='1");
        QTest::newRow("no items") << QStringLiteral("o-9");
        QTest::newRow("empty") << QString();
    }
    void badOrders()
    {
        QFETCH(QString, order);
        QVERIFY(view(order, true, false).isEmpty());
        QVERIFY(view(order, false, false).isEmpty());
        QVERIFY(awaitFuture(ReceiptItemViewLogic().arrayModifiers(order)).isEmpty());
    }

    // A failing modifiers statement fails the whole view.
    void failingModifiersFailTheView()
    {
        // Renaming the table makes the statement that reads it fail while its rows are kept for
        // the way back.
        QCOMPARE(execAll(m_db, {QStringLiteral("ALTER TABLE recipe_change_to RENAME TO rct_aside")}), QString());
        AppEnv env;
        const bool failed =
            failsWith<DBException>(ReceiptItemViewLogic().receiptItemView(QStringLiteral("o-1"), &env));
        // The outcome is kept in a variable and checked only after the table has its name again; a
        // QVERIFY that failed earlier would leave the function and the shared database without
        // recipe_change_to.
        QCOMPARE(execAll(m_db, {QStringLiteral("ALTER TABLE rct_aside RENAME TO recipe_change_to")}), QString());
        QVERIFY(failed);
    }

private:
    QList<ReceiptItemRow> view(const QString &order, bool grouped, bool horeca)
    {
        AppEnv env;
        TermianlConfig terminal;
        terminal.is_group_receipt_item = grouped;
        env.terminalConfig.set(terminal);
        PointConfig point;
        point.is_horeca = horeca;
        env.pointConfig.set(point);
        // The view receives a pointer to the local env, so the future is awaited here, before env
        // goes out of scope.
        return awaitFuture(ReceiptItemViewLogic().receiptItemView(order, &env));
    }

    TestDatabase m_db;
};

KV_TEST_GUILESS_MAIN(TestReceiptItemViewLogic)
#include "tst_receiptitemviewlogic.moc"
