/*
 * Runs the menu query for one order against a small seeded database and checks what it fills in:
 * item order, receipt line counts, recipes, keg sums and discounts. The database is migrated and
 * seeded once and shared by the tests, so a test that changes rows or tables puts them back before
 * it checks the answer. Most tests wait for the rows through one helper; the failure test takes
 * the future itself.
 */
#include "futurewait.h"
#include "listmodelcase.h"
#include "logic/menuviewlogic.h"
#include "menuseed.h"
#include "shared/dbexception.h"
#include "testcaseregistry.h"

#include <QTest>

using namespace MenuSeed;

namespace {

// A small point: five menu items (one deleted, one inactive), an order with
// receipt items, kegs on taps, recipes, a recipe-change group and N-plus-one
// discounts reached through menu groups and directly.
QStringList point()
{
    // Several rows are there to be left out. Lines i-3 and i-4 carry extra values that keep them
    // from the count of item 1, the 500 of keg k-3 must not reach the sum because it has no tap,
    // and discount 4 is deleted although it names g-1. Discounts 2 and 3 give the same quantity
    // for the same group, which must show once. Discount 5 has no group and reaches item 3 through
    // rule mr-3.
    return split({
        menu(1, 2), menu(2, 1, "is_bulk = 1"), menu(3, 2), menu(4, 0, "deleted_at = 5"), menu(5, 0, "is_active = 0"),
        menu(6, 9, "sort_position = 9"),
        QStringLiteral("INSERT INTO kkt_payment_object (id, system_code, system_name) VALUES (1, '31', 'Марк')"),
        QStringLiteral("INSERT INTO nomenclature (id, uuid, name, type, sale_specification, created_at, updated_at) "
                       "VALUES (1, 'n-1', 'Пиво', 'goods', 'keg_alcohol', 1, 1)"),
        QStringLiteral("INSERT INTO recipe (id, uuid, nomenclature_id, name, is_active, created_at, updated_at, "
                       "deleted_at) VALUES (1, 'r-1', 1, 'Рецепт', 1, 1, 1, NULL), (2, 'r-2', 1, 'Старый', 0, 1, 1, "
                       "5), (3, 'r-3', 3, 'Чай', 1, 1, 1, NULL)"),
        // Group 7 reaches item 1 (by id) and item 3 (by category) but excludes item 3.
        QStringLiteral("INSERT INTO recipe_change_group_rule (id, recipe_change_group_id, include_menu_id, "
                       "include_menu_category_id, exclude_menu_id, created_at, updated_at) VALUES (1, 7, 1, NULL, "
                       "NULL, 1, 1), (2, 7, NULL, 1, NULL, 1, 1), (3, 7, NULL, NULL, 3, 1, 1)"),
        QStringLiteral("INSERT INTO recipe_change (id, recipe_change_group_id, is_active, created_at, updated_at) "
                       "VALUES (1, 7, 1, 1, 1)"),
        QStringLiteral("INSERT INTO receipt (uuid, order_uuid, type) VALUES ('rc-1', 'o-1', 'full'), ('rc-2', 'o-2', "
                       "'full')"),
        item("i-1", 1, "rc-1"), item("i-2", 1, "rc-1"), item("i-3", 1, "rc-1", "7, NULL"),
        item("i-4", 1, "rc-1", "NULL, 'ret'"), item("i-5", 2, "rc-1"), item("i-6", 3, "rc-2"),
        keg("k-1", 1, "1", "100", "30"), keg("k-2", 1, "2", "50", "10"), keg("k-3", 1, "NULL", "500", "0"),
        keg("k-4", 3, "3", "10.5", "0.25"),
        QStringLiteral("INSERT INTO menu_group (uuid, name, created_at) VALUES ('g-1', 'Пиво', '1'), ('g-2', "
                       "'Закуски', '1')"),
        rule("mr-1", 1, "g-1", "menu"), rule("mr-2", 3, "g-2", "menu"), rule("mr-3", 3, "d-5", "discount"),
        discount(1, "'g-1'", "3"), discount(2, "'g-1'", "2"), discount(3, "'g-1'", "2"),
        discount(4, "NULL", "8", "deleted_at = 5, menu_group_uuid = 'g-1'"),
        discount(5, "NULL", "4"), discount(6, "NULL", "6", "reward_menu_group_uuid = 'g-2'"),
    });
}

QList<MenuRow> menuView(const QString &order)
{
    // The temporary MenuViewLogic lives to the end of the full expression, so it is still there
    // while awaitFuture waits.
    return awaitFuture(MenuViewLogic().menuView(order));
}

} // namespace

class TestMenuViewLogic : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test skips the other tests if this slot fails, so none of them reads a half-seeded
    // database. The tables must exist before the inserts, hence migrate first.
    void initTestCase()
    {
        m_db.migrate();
        QCOMPARE(execAll(m_db, point()), QString());
    }

    // Live active items in display order, ties by id.
    void listsTheLiveMenu()
    {
        QList<int> ids;
        for (const MenuRow &row : menuView(QStringLiteral("o-1")))
            ids << row.id;
        QCOMPARE(ids, (QList<int>{2, 1, 3, 6}));
    }

    // Counts, recipes, modifiers, kegs and promotions of each item. Item 1 has
    // two counted receipt items and two kegs on taps: each is counted once
    // (2 lines, 100 + 50 on its kegs), neither multiplies the other.
    void rowsOfTheOrder()
    {
        const QList<MenuRow> rows = menuView(QStringLiteral("o-1"));
        // The size comes first because at() needs a valid index, and a failed QCOMPARE leaves the
        // function before the rows are read. Positions follow display order: items 2, 1, 3, 6.
        QCOMPARE(rows.size(), 4);
        const MenuRow &bulk = rows.at(0);
        const MenuRow &beer = rows.at(1);
        const MenuRow &snack = rows.at(2);
        const MenuRow &plain = rows.at(3);

        // Line i-5 puts item 2 on a receipt of this order, yet this bulk item is expected to count
        // 0.
        QCOMPARE(bulk.count, 0);
        QVERIFY(bulk.is_bulk);

        QCOMPARE(beer.count, 2);
        QCOMPARE(beer.keg_quantity, 150.0);
        QCOMPARE(beer.keg_used_quantity, 40.0);
        // Recipe r-2 is inactive and deleted but still counts beside r-1.
        QCOMPARE(beer.count_recipe, 2);
        QVERIFY(beer.is_mod);
        QCOMPARE(beer.system_code, 31);
        QCOMPARE(beer.sale_specification, QStringLiteral("keg_alcohol"));
        QCOMPARE(beer.type, QStringLiteral("goods"));
        QCOMPARE(beer.price, 100);
        QCOMPARE(beer.carbohydrate, 1.5);
        QCOMPARE(beer.name, QStringLiteral("Позиция 1"));
        QVERIFY(beer.have_discount);
        QVERIFY(!beer.have_rewards);
        // Discounts 1, 2 and 3 give 3, 2 and 2: the duplicate falls away and the rest is sorted.
        // The 8 of the deleted discount 4 is absent.
        QCOMPARE(beer.n_plus_one_quantities.toVariantList(), (QVariantList{2, 3}));

        // Excluded by the only group that reaches it; fractional keg volumes.
        QCOMPARE(snack.count, 0);
        QCOMPARE(snack.count_recipe, 1);
        QVERIFY(!snack.is_mod);
        QCOMPARE(snack.keg_quantity, 10.5);
        QCOMPARE(snack.keg_used_quantity, 0.25);
        // Item 3 is in g-2 by rule mr-2, and discount 6 rewards that group. Its 6 stays out of the
        // quantities, which hold just the 4 of discount 5.
        QVERIFY(snack.have_rewards);
        QVERIFY(snack.have_discount);
        QCOMPARE(snack.n_plus_one_quantities.toVariantList(), (QVariantList{4}));

        QCOMPARE(plain.count_recipe, 0);
        QVERIFY(!plain.is_mod);
        QCOMPARE(plain.keg_quantity, 0.0);
        QVERIFY(!plain.have_discount);
        QVERIFY(!plain.have_rewards);
        QVERIFY(plain.n_plus_one_quantities.isEmpty());
        QCOMPARE(plain.deleted_at, quint64(0));
    }

    // Another order, an empty uuid, one that nothing carries, and one with a
    // quote: every item is listed, counted 0 (the keg join alone still sums).
    void otherOrdersCountNothing_data()
    {
        QTest::addColumn<QString>("order");
        QTest::newRow("other order") << QStringLiteral("o-2");
        QTest::newRow("empty") << QString();
        QTest::newRow("unknown") << QStringLiteral("o-9");
        // Pasted into SQL text, this value would close the string and make the condition true for
        // other orders too. Taken as plain data it matches no order.
        QTest::newRow("quote") << QStringLiteral("o-1' OR '1'='1");
    }
    void otherOrdersCountNothing()
    {
        QFETCH(QString, order);
        const QList<MenuRow> rows = menuView(order);
        QCOMPARE(rows.size(), 4);
        // The conditional binds last, so 1 is expected just for item 3 in o-2, which line i-6 of
        // receipt rc-2 carries.
        for (const MenuRow &row : rows)
            QCOMPARE(row.count, order == QLatin1String("o-2") && row.id == 3 ? 1 : 0);
        QCOMPARE(rows.at(1).keg_quantity, 150.0);
    }

    // A discount for everything reaches every item.
    void discountForEverything()
    {
        QCOMPARE(execAll(m_db, split({discount(9, "NULL", "5", "is_to_all = 1")})), QString());
        const QList<MenuRow> rows = menuView(QStringLiteral("o-1"));
        // The discount goes before the checks, since a failing check returns at once and would
        // leave it to the tests that follow.
        QCOMPARE(execAll(m_db, {QStringLiteral("DELETE FROM discount WHERE id = 9")}), QString());
        for (const MenuRow &row : rows) {
            QVERIFY(row.have_discount);
            QVERIFY(row.n_plus_one_quantities.toVariantList().contains(5));
        }
        QCOMPARE(rows.at(1).n_plus_one_quantities.toVariantList(), (QVariantList{2, 3, 5}));
    }

    // Renaming keg makes the query fail on a missing table; the error must arrive through the
    // future as a DBException.
    void failureReachesTheCaller()
    {
        QCOMPARE(execAll(m_db, {QStringLiteral("ALTER TABLE keg RENAME TO keg_aside")}), QString());
        // The outcome is kept and checked last, so the table gets its name back even when no
        // exception came.
        const bool failed = failsWith<DBException>(MenuViewLogic().menuView(QStringLiteral("o-1")));
        QCOMPARE(execAll(m_db, {QStringLiteral("ALTER TABLE keg_aside RENAME TO keg")}), QString());
        QVERIFY(failed);
    }

private:
    TestDatabase m_db;
};

KV_TEST_GUILESS_MAIN(TestMenuViewLogic)
#include "tst_menuviewlogic.moc"
