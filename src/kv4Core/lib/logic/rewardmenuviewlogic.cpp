/*
 * Finds the menu items that an N-plus-one discount can give as a reward and gathers them into
 * groups. rewardMenuView fills the order uuid into statement() and hands the SQL with its binds to
 * AsyncSQLQuery, whose callback walks the rows in display order. The first row with a new reward
 * group name opens a group through groupOf, and later rows with that name only add their item. A
 * group's title and discount data therefore come from its first row.
 */
#include "rewardmenuviewlogic.h"

#include "logic/menuviewsql.h"
#include "logic/querytext.h"
#include "logic/resultcolumns.h"
#include "logic/rewarditemrow.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"

#include <QCoreApplication>
#include <QHash>

namespace {

// Both halves of the UNION ALL use this list. UNION matches columns by position, so sharing the
// text keeps the halves aligned; each must define the aliases d and rd.
QString rewardDiscountColumns()
{
    return QStringLiteral(
        "d.id AS discount_id, rd.name AS discount_name, rd.n_plus_one_quantity, rd.percent, rd.sum, rd.is_to_all");
}

// d is a discount whose purchase the item counts towards, rd one that gives the item as its
// reward. The CASE turns a LEFT JOIN without a match into 0 instead of NULL.
QString rewardFlagColumns()
{
    return QStringLiteral("CASE WHEN d.id IS NOT NULL THEN 1 ELSE 0 END AS have_discount, rd.id AS "
                          "rewards_discount_id, CASE WHEN rd.id IS NOT NULL THEN 1 ELSE 0 END AS have_rewards");
}

} // namespace

QString RewardMenuViewLogic::statement()
{
    // The first half reaches discounts through menu groups, and reward_is_to_all ties a discount
    // to every active item even without a rule. The second half takes rules owned by the discount
    // itself: the owner type decides whether d or rd is filled, so one row never has both.
    const QString rewards = QStringLiteral(
        "discounts_agg AS ( SELECT m2.uuid AS menu_uuid, %1, mg_b.uuid AS group_uuid_buy, mg_b.name AS "
        "group_name_buy, mg_r.name AS group_name_reward, %2 FROM menu m2 "
        "LEFT JOIN menu_group_rule mgr ON mgr.menu_uuid = m2.uuid AND mgr.owner_type = 'menu' AND mgr.deleted_at "
        "IS NULL AND mgr.is_include = true "
        "LEFT JOIN discount d ON d.menu_group_uuid = mgr.owner_uuid AND d.type = 'n_plus_one' AND d.deleted_at IS "
        "NULL "
        "LEFT JOIN discount rd ON (rd.reward_menu_group_uuid = mgr.owner_uuid OR rd.reward_is_to_all = true) AND "
        "rd.type = 'n_plus_one' AND rd.deleted_at IS NULL "
        "LEFT JOIN menu_group mg_b ON mg_b.uuid = rd.menu_group_uuid AND mg_b.deleted_at IS NULL "
        "LEFT JOIN menu_group mg_r ON mg_r.uuid = rd.reward_menu_group_uuid AND mg_r.deleted_at IS NULL "
        "WHERE m2.deleted_at IS NULL AND m2.is_active "
        "UNION ALL "
        "SELECT m2.uuid AS menu_uuid, %1, rd.uuid AS group_uuid_buy, 'Конкретный товар' AS group_name_buy, "
        "rd.name AS group_name_reward, %2 FROM menu m2 "
        "LEFT JOIN menu_group_rule mgr ON mgr.menu_uuid = m2.uuid AND mgr.owner_type IN ('discount', "
        "'n_plus_one_reward') AND mgr.deleted_at IS NULL AND mgr.is_include = true "
        "LEFT JOIN discount d ON d.uuid = mgr.owner_uuid AND d.type = 'n_plus_one' AND d.deleted_at IS NULL AND "
        "mgr.owner_type = 'discount' "
        "LEFT JOIN discount rd ON rd.uuid = mgr.owner_uuid AND rd.type = 'n_plus_one' AND rd.deleted_at IS NULL "
        "AND mgr.owner_type = 'n_plus_one_reward' "
        "WHERE m2.deleted_at IS NULL AND m2.is_active )")
                                .arg(rewardDiscountColumns(), rewardFlagColumns());
    // Testing da.have_rewards drops items without a reward, although the join is a LEFT JOIN.
    // GROUP BY leaves one row per item and discount when several rules lead to the same pair.
    // Items without a sort position come last. The four-argument arg() substitutes in one pass, so
    // a '%1' inside an inserted piece survives as the order marker.
    return QStringLiteral("WITH %1, %2 SELECT %3, da.discount_id, da.n_plus_one_quantity, da.group_uuid_buy, "
                          "da.group_name_reward, da.group_name_buy, da.percent, da.sum, da.is_to_all, "
                          "COALESCE(da.have_discount, 0) AS have_discount, da.rewards_discount_id, "
                          "COALESCE(da.have_rewards, 0) AS have_rewards, da.discount_name %4 "
                          "LEFT JOIN discounts_agg da ON m.uuid = da.menu_uuid "
                          "WHERE m.deleted_at IS NULL AND m.is_active AND da.have_rewards "
                          "GROUP BY m.id, da.rewards_discount_id "
                          "ORDER BY COALESCE(m.sort_position, 2147483647), m.id")
        .arg(MenuViewSql::modificationCheck(), rewards, MenuViewSql::menuColumns(), MenuViewSql::menuJoins());
}

RewardsRow RewardMenuViewLogic::groupOf(const RewardItemRow &item)
{
    // The name is empty when the join found no buying group, so the title falls back on a fixed
    // text chosen by is_to_all.
    QString buyGroup = item.group_name_buy;
    if (buyGroup.isEmpty())
        buyGroup = item.is_to_all ? QStringLiteral("Любой группы") : QStringLiteral("Группа не выбрана");
    // One substitution pass: a name holding "%2" stays as it is.
    const QString quantity = QStringLiteral("%1").arg(item.n_plus_one_quantity, 0, 'g', -1);
    RewardsRow group;
    // With a quantity of 2 the title reads "купи 2 шт"; the 'g' format drops trailing zeros, while
    // 2.5 keeps its fraction.
    group.name = QCoreApplication::translate("QObject", "%1: купи %2 шт из '%3'")
                     .arg(item.discount_name, quantity, buyGroup);
    group.items.append(item.toJson());
    group.isToAll = item.is_to_all;
    group.nPlusOneQuantity = item.n_plus_one_quantity;
    group.groupUuidBuy = item.group_uuid_buy;
    group.rewardDiscountId = item.rewards_discount_id;
    return group;
}

QFuture<QList<RewardsRow>> RewardMenuViewLogic::rewardMenuView(const QString &orderUuid) const
{
    const BoundSql bound = fillSql(statement(), {orderUuid});
    return AsyncSQLQuery::read(bound.sql, bound.binds, [](QSqlQuery &query) {
        const ResultColumns columns(query);
        QList<RewardsRow> groups;
        // Holds positions in the list rather than pointers, because appending may move the groups
        // in memory.
        QHash<QString, qsizetype> groupByName;
        while (query.next()) {
            RewardItemRow item;
            item.fromSqlQuery(query, columns);
            const auto found = groupByName.constFind(item.group_name_reward);
            if (found != groupByName.cend()) {
                groups[*found].items.append(item.toJson());
                continue;
            }
            // This has to precede the append: the size before it is the index the new group will
            // get, 0 for the first.
            groupByName.insert(item.group_name_reward, groups.size());
            groups << groupOf(item);
        }
        return groups;
    });
}
