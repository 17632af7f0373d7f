#include "menuviewsql.h"

#include <QJsonArray>

#include <algorithm>

namespace MenuViewSql {

QString modificationCheck()
{
    return QStringLiteral(
        "menu_modification_check AS ( SELECT m.id AS menu_id, CASE WHEN EXISTS ( SELECT 1 FROM "
        "recipe_change_group_rule rcgr WHERE rcgr.deleted_at IS NULL AND (rcgr.include_menu_id = m.id OR "
        "rcgr.include_menu_category_id = m.category_id) AND NOT EXISTS ( SELECT 1 FROM recipe_change_group_rule "
        "rcgr_exclude WHERE rcgr_exclude.recipe_change_group_id = rcgr.recipe_change_group_id AND "
        "rcgr_exclude.exclude_menu_id = m.id AND rcgr_exclude.deleted_at IS NULL ) AND EXISTS ( SELECT 1 FROM "
        "recipe_change rc WHERE rc.recipe_change_group_id = rcgr.recipe_change_group_id AND rc.deleted_at IS NULL "
        "AND rc.is_active = true ) ) THEN true ELSE false END AS is_mod FROM menu m WHERE m.deleted_at IS NULL AND "
        "m.is_active )");
}

QString discountAggregates(bool orderedAggregates)
{
    const QString quantities =
        orderedAggregates
            ? QStringLiteral("json_group_array(DISTINCT d.n_plus_one_quantity ORDER BY d.n_plus_one_quantity ASC) "
                             "FILTER(WHERE d.n_plus_one_quantity IS NOT NULL) AS n_plus_one_quantities")
            : QStringLiteral("json_group_array(DISTINCT d.n_plus_one_quantity) "
                             "FILTER(WHERE d.n_plus_one_quantity IS NOT NULL) AS n_plus_one_quantities");
    const QString counts = QStringLiteral(
        "CASE WHEN COUNT(DISTINCT d.id) > 0 THEN 1 ELSE 0 END AS have_discount, "
        "CASE WHEN COUNT(DISTINCT rd.id) > 0 THEN 1 ELSE 0 END AS have_rewards ");
    return QStringLiteral(
               "discounts_agg AS ( SELECT m2.uuid AS menu_uuid, %1, %2 FROM menu m2 "
               "LEFT JOIN menu_group_rule mgr ON mgr.menu_uuid = m2.uuid AND mgr.owner_type = 'menu' AND "
               "mgr.deleted_at IS NULL AND mgr.is_include = true "
               "LEFT JOIN discount d ON (d.menu_group_uuid = mgr.owner_uuid OR d.is_to_all = true) AND "
               "d.type = 'n_plus_one' AND d.deleted_at IS NULL "
               "LEFT JOIN discount rd ON rd.reward_menu_group_uuid = mgr.owner_uuid AND rd.type = 'n_plus_one' AND "
               "rd.deleted_at IS NULL "
               "WHERE m2.deleted_at IS NULL AND m2.is_active GROUP BY m2.uuid), "
               "discounts_agg_without_group AS ( SELECT m2.uuid AS menu_uuid, %1, %2 FROM menu m2 "
               "LEFT JOIN menu_group_rule mgr ON mgr.menu_uuid = m2.uuid AND mgr.owner_type IN ('discount', "
               "'n_plus_one_reward') AND mgr.deleted_at IS NULL AND mgr.is_include = true "
               "LEFT JOIN discount d ON (d.uuid = mgr.owner_uuid OR d.is_to_all = true) AND "
               "mgr.owner_type = 'discount' AND d.type = 'n_plus_one' AND d.deleted_at IS NULL "
               "LEFT JOIN discount rd ON (rd.uuid = mgr.owner_uuid OR rd.is_to_all = true) AND "
               "rd.type = 'n_plus_one' AND mgr.owner_type = 'n_plus_one_reward' AND rd.deleted_at IS NULL "
               "WHERE m2.deleted_at IS NULL AND m2.is_active GROUP BY m2.uuid )")
        .arg(quantities, counts);
}

QString menuColumns()
{
    return QStringLiteral(
        "m.id, m.uuid, m.category_id, m.legal_entity_uuid, m.name, m.vat, m.taxation, m.price, m.is_bulk, "
        "m.is_active, m.sort_position, m.department_id, m.image, m.icon, m.icon_color, m.created_at, m.updated_at, "
        "m.deleted_at, m.measurement, m.description, m.compound, m.allergens, m.carbohydrate, m.fat, m.protein, "
        "m.kilocalories, COALESCE(ric.count, 0) AS count, kpo.system_code, m.nomenclature_id, "
        "m.kkt_payment_object_id, COALESCE(rc.recipe_count, 0) AS count_recipe, COALESCE(mmc.is_mod AND "
        "rc.recipe_count > 0, false) AS is_mod, n.sale_specification, n.type, kq.keg_quantity, "
        "kq.keg_used_quantity, m.is_favorite, m.is_stopped, m.stopped_comment, m.is_free_price");
}

QString menuJoins()
{
    return QStringLiteral(
        "FROM menu m LEFT JOIN (SELECT ri.menu_id, COUNT(ri.uuid) AS count FROM receipt_item ri WHERE "
        "ri.deleted_at IS NULL AND ri.return_uuid IS NULL AND ri.receipt_uuid IN (SELECT uuid FROM receipt WHERE "
        "order_uuid = '%1') GROUP BY ri.menu_id) ric ON m.id = ric.menu_id AND m.is_bulk = 0 "
        "LEFT JOIN kkt_payment_object kpo ON m.kkt_payment_object_id = kpo.id "
        "LEFT JOIN (SELECT nomenclature_id, COUNT(id) AS recipe_count FROM recipe GROUP BY nomenclature_id) rc ON "
        "m.nomenclature_id = rc.nomenclature_id "
        "LEFT JOIN menu_modification_check mmc ON m.id = mmc.menu_id "
        "LEFT JOIN menu_category mc ON m.category_id = mc.id "
        "LEFT JOIN nomenclature n ON n.id = m.nomenclature_id "
        "LEFT JOIN (SELECT k.menu_id, SUM(k.quantity) AS keg_quantity, SUM(k.used_quantity) AS keg_used_quantity "
        "FROM keg k WHERE k.tap_id IS NOT NULL AND k.deleted_at IS NULL GROUP BY k.menu_id) kq ON m.id = kq.menu_id");
}

QString discountColumns()
{
    return QStringLiteral(
        "CASE WHEN da.n_plus_one_quantities = '[]' THEN da_wg.n_plus_one_quantities ELSE da.n_plus_one_quantities "
        "END AS n_plus_one_quantities, CASE WHEN da.have_discount = 1 OR da_wg.have_discount = 1 THEN 1 ELSE 0 END "
        "AS have_discount, CASE WHEN da.have_rewards = 1 OR da_wg.have_rewards = 1 THEN 1 ELSE 0 END AS "
        "have_rewards");
}

QJsonArray sortedQuantities(QJsonArray quantities)
{
    QVariantList values = quantities.toVariantList();
    std::sort(values.begin(), values.end(),
              [](const QVariant &a, const QVariant &b) { return a.toDouble() < b.toDouble(); });
    return QJsonArray::fromVariantList(values);
}

} // namespace MenuViewSql
