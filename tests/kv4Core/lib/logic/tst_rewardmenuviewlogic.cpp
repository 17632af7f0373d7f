/*
 * Checks which reward groups the reward menu view builds for an order, how it titles them and what
 * it counts for each item. Each test that needs data makes its own migrated database, seeds it
 * with SQL and then waits for the view of order o-1. Where names and contents matter, the rows are
 * first turned into a map by group name, so their order plays no part. The last test needs no
 * database and looks only at the JSON of a single item.
 */
#include "futurewait.h"
#include "listmodelcase.h"
#include "logic/rewardmenuviewlogic.h"
#include "logic/rewarditemrow.h"
#include "menuseed.h"
#include "testcaseregistry.h"

#include <QTest>

using namespace MenuSeed;

namespace {

// The part of a RewardsRow that the tests compare, with the items reduced to their uuids in the
// order listed.
struct Group
{
    QString title;
    QStringList items;
    int discount = 0;
};

// The key is the groupName of the first item, so a row must have at least one item. Two rows with
// the same name would leave only the later one in the map.
QMap<QString, Group> groupsByKey(const QList<RewardsRow> &rows)
{
    QMap<QString, Group> groups;
    for (const RewardsRow &row : rows) {
        Group g{row.name, {}, row.rewardDiscountId};
        for (const QJsonValue &item : row.items)
            g.items << item.toObject().value("uuid").toString();
        groups.insert(row.items.first().toObject().value("groupName").toString(), g);
    }
    return groups;
}

} // namespace

class TestRewardMenuViewLogic : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void noRewardsNoGroups()
    {
        TestDatabase db;
        db.migrate();
        // There is an item and a discount, but no rule joins an item to a reward, so the view is
        // expected to be empty.
        QCOMPARE(execAll(db, split({menu(1, 1), discount(1, "'g-1'", "3")})), QString());
        QVERIFY(awaitFuture(RewardMenuViewLogic().rewardMenuView(QStringLiteral("o-1"))).isEmpty());
    }

    // Groups keyed by the reward group's name, titled from their first item.
    void groupsAndTitles()
    {
        TestDatabase db;
        db.migrate();
        // The second argument of rule() is the menu id. Rule e ties item 4 straight to discount
        // d-4, without a menu group. Rule f points to the deleted item 5, which must be missing
        // from the result.
        QCOMPARE(execAll(db, split({
                                 menu(1, 1), menu(2, 2), menu(3, 3), menu(4, 4), menu(5, 5, "deleted_at = 1"),
                                 QStringLiteral("INSERT INTO menu_group (uuid, name, created_at) VALUES ('g-buy', "
                                                "'Пиво', '1'), ('g-r1', 'Закуски', '1'), ('g-r2', 'Напитки', '1'), "
                                                "('g-r3', 'Десерты', '1')"),
                                 rule("a", 2, "g-r1", "menu"), rule("b", 3, "g-r1", "menu"),
                                 rule("c", 1, "g-r2", "menu"), rule("d", 4, "g-r3", "menu"),
                                 rule("e", 4, "d-4", "n_plus_one_reward"), rule("f", 5, "g-r1", "menu"),
                                 discount(1, "'g-buy'", "3", "reward_menu_group_uuid = 'g-r1', name = 'Акция %2'"),
                                 discount(2, "NULL", "2.5", "reward_menu_group_uuid = 'g-r2', is_to_all = 1"),
                                 discount(3, "NULL", "4", "reward_menu_group_uuid = 'g-r3'"),
                                 discount(4, "NULL", "1"),
                             })),
                 QString());
        const QList<RewardsRow> rows = awaitFuture(RewardMenuViewLogic().rewardMenuView(QStringLiteral("o-1")));
        const QMap<QString, Group> groups = groupsByKey(rows);
        // The map sorts its keys. Discount 4 has no reward group, so its own name takes the place
        // of the group name.
        QCOMPARE(groups.keys(), (QStringList{"Акция 4", "Десерты", "Закуски", "Напитки"}));
        // The discount name contains "%2", which has to come through as it is, even though a
        // quantity and a group name are put into the same title.
        QCOMPARE(groups["Закуски"].title, QStringLiteral("Акция %2: купи 3 шт из 'Пиво'"));
        QCOMPARE(groups["Закуски"].items, (QStringList{"m-2", "m-3"}));
        QCOMPARE(groups["Закуски"].discount, 1);
        // Without a buying group the title depends on the discount: is_to_all gives "Любой
        // группы", neither setting gives "Группа не выбрана", and a direct reward gives
        // "Конкретный товар".
        QCOMPARE(groups["Напитки"].title, QStringLiteral("Акция 2: купи 2.5 шт из 'Любой группы'"));
        QCOMPARE(groups["Напитки"].items, QStringList{"m-1"});
        QCOMPARE(groups["Десерты"].title, QStringLiteral("Акция 3: купи 4 шт из 'Группа не выбрана'"));
        QCOMPARE(groups["Акция 4"].title, QStringLiteral("Акция 4: купи 1 шт из 'Конкретный товар'"));
        QCOMPARE(groups["Акция 4"].items, QStringList{"m-4"});

        // The group of a direct reward buys from the discount itself.
        for (const RewardsRow &row : rows) {
            if (row.rewardDiscountId == 4)
                QCOMPARE(row.groupUuidBuy, QStringLiteral("d-4"));
            if (row.rewardDiscountId == 2) {
                QVERIFY(row.isToAll);
                // The quantity keeps its fraction, here as in the title.
                QCOMPARE(row.nPlusOneQuantity, 2.5);
            }
        }
    }

    // An item of two menu groups rewarded by a discount for everything meets
    // that discount twice; with two lines in the order and two kegs on taps it
    // still counts 2 lines and 100 + 50 of keg, in every group it is listed in.
    void linesAndKegsCountedOnce()
    {
        TestDatabase db;
        db.migrate();
        // Item 1 has two lines, two kegs and two rules. A plain join of lines and kegs alone would
        // give 2 x 2 = 4 rows, hence a count of 4 and a keg quantity of 300 instead of 2 and 150.
        QCOMPARE(execAll(db, split({
                                 menu(1, 1), menu(2, 2),
                                 QStringLiteral("INSERT INTO receipt (uuid, order_uuid, type) VALUES ('rc-1', "
                                                "'o-1', 'full')"),
                                 item("i-1", 1, "rc-1"), item("i-2", 1, "rc-1"), item("i-3", 2, "rc-1"),
                                 keg("k-1", 1, "1", "100", "30"), keg("k-2", 1, "2", "50", "10"),
                                 rule("a", 1, "g-r", "menu"), rule("b", 1, "g-x", "menu"), rule("c", 2, "g-r", "menu"),
                                 discount(1, "NULL", "3", "reward_menu_group_uuid = 'g-r'"),
                                 discount(2, "NULL", "2", "reward_is_to_all = 1"),
                             })),
                 QString());
        const QList<RewardsRow> rows = awaitFuture(RewardMenuViewLogic().rewardMenuView(QStringLiteral("o-1")));
        int listed = 0;
        for (const RewardsRow &row : rows) {
            for (const QJsonValue &value : row.items) {
                const QJsonObject item = value.toObject();
                const bool beer = item.value("uuid").toString() == QLatin1String("m-1");
                // Item 2 is the control: one line and no keg, so its count is 1 and its keg
                // amounts are 0, not missing.
                QCOMPARE(item.value("count").toInt(), beer ? 2 : 1);
                QCOMPARE(item.value("kegQuantity").toDouble(), beer ? 150.0 : 0.0);
                // 30 and 10 used from the two kegs.
                QCOMPARE(item.value("kegUsedQuantity").toDouble(), beer ? 40.0 : 0.0);
                listed += beer;
            }
        }
        // Besides the number of listings, this makes sure the checks in the loop ran at all, since
        // an empty result would pass them unseen.
        QCOMPARE(listed, 2);
    }

    // The JSON of one item carries its keys and the derived flags.
    void itemJson()
    {
        RewardItemRow item;
        item.id = 3;
        item.sale_specification = QStringLiteral("keg_non_alcohol");
        item.system_code = 33;
        item.group_name_buy = QStringLiteral("Пиво");
        item.group_name_reward = QStringLiteral("Закуски");
        item.kkt_payment_object_id = 12;
        item.created_at = 1700000000;
        const QJsonObject json = item.toJson();
        // The exact number of keys makes a field added to the JSON or dropped from it fail here.
        QCOMPARE(json.size(), 52);
        QVERIFY(json.value("isKeg").toBool());
        QVERIFY(json.value("isMark").toBool());
        QVERIFY(!json.value("isStrongAlcohol").toBool());
        QCOMPARE(json.value("groupName").toString(), QStringLiteral("Закуски"));
        // The code comes from kkt_payment_object_id, not from system_code, so the two are given
        // different values above.
        QCOMPARE(json.value("paymentObjectCode").toInt(), 12);
        QCOMPARE(json.value("created_at").toInteger(), 1700000000);
        // The buying group's name is not passed on under its field name; groupName above holds the
        // reward group.
        QVERIFY(!json.contains("group_name_buy"));
        // The same item is changed and converted again: the flags are worked out anew by each
        // toJson() call. Code 33 counts as marked and 30 does not.
        item.system_code = 30;
        item.sale_specification = QStringLiteral("strong_alcohol");
        QVERIFY(!item.toJson().value("isMark").toBool());
        QVERIFY(item.toJson().value("isStrongAlcohol").toBool());
        QVERIFY(!item.toJson().value("isKeg").toBool());
    }
};

KV_TEST_GUILESS_MAIN(TestRewardMenuViewLogic)
#include "tst_rewardmenuviewlogic.moc"
