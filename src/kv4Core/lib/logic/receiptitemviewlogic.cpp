/*
 * Builds the SQL that lists an order's receipt items and reads the result into rows.
 * receiptItemView picks the grouped or the per-item statement; both are put together from the same
 * discount tables, lookup columns and joins. The statements keep their placeholders until fillSql
 * puts in the order uuid and the shift filter. Rows with modifiers need a further query, through
 * the same helper that arrayModifiers uses, and the querying happens inside the job given to
 * AsyncSQLQuery::run.
 */
#include "receiptitemviewlogic.h"

#include "appcore/appenv.h"
#include "logic/querytext.h"
#include "logic/resultcolumns.h"
#include "logic/sqlitefeatures.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"

namespace {

// Two WITH tables with one row per menu uuid: 1 when a live 'n_plus_one' discount is tied to the
// menu, 0 when a rule exists without one. The first finds the discount by its menu group, the
// second by the discount's own uuid. The GROUP BY matters to the joins: a second row for a menu
// would double the item and its SUM(ri.quantity).
QString receiptDiscountChecks()
{
    return QStringLiteral(
        "WITH menu_discount_check AS (  SELECT mgr.menu_uuid,  CASE WHEN COUNT(md.id) > 0 THEN 1 ELSE 0 END AS "
        "menu_have_discount  FROM menu_group_rule mgr  LEFT JOIN discount md ON md.menu_group_uuid = mgr.owner_uuid  "
        "AND md.type = 'n_plus_one' AND md.deleted_at IS NULL  WHERE mgr.owner_type = 'menu' AND mgr.deleted_at IS "
        "NULL AND  mgr.is_include = true  GROUP BY mgr.menu_uuid), "
        "menu_discount_check_without_group AS (   SELECT mgr.menu_uuid,         CASE  WHEN COUNT(md.id) > 0 THEN 1 "
        "ELSE 0 END AS menu_have_discount   FROM menu_group_rule mgr     LEFT JOIN discount md ON md.uuid = "
        "mgr.owner_uuid AND md.type = 'n_plus_one'  AND md.deleted_at IS NULL   WHERE mgr.owner_type in('discount', "
        "'n_plus_one_reward') AND mgr.deleted_at  IS NULL AND mgr.is_include = true GROUP BY mgr.menu_uuid ) ");
}

// End of the select list in both statements, so it has no trailing comma. total_by_menu_id adds up
// live items over all receipts of the order, without the shift filter, so it can exceed the listed
// quantities. The CASE columns turn the NULL of an unmatched left join into 0.
QString receiptLookupColumns()
{
    return QStringLiteral(
        "(SELECT SUM(quantity) FROM receipt_item ri2 LEFT JOIN receipt r2 ON  ri2.receipt_uuid = r2.uuid LEFT JOIN "
        "`order` o2 ON r2.order_uuid = o2.uuid  WHERE ri2.menu_id = ri.menu_id AND o2.uuid = '%1' AND ri2.deleted_at "
        "IS NULL)  AS total_by_menu_id, EXISTS (     SELECT 1 FROM receipt_item_recipe_change rir         WHERE "
        "rir.receipt_item_uuid = ri.uuid AND rir.deleted_at IS NULL     ) AS is_have_mod, CASE WHEN d.type = "
        "'n_plus_one' THEN 1 ELSE 0 END AS is_promo, CASE WHEN mdc.menu_have_discount = 1 OR "
        "mdcwg.menu_have_discount = 1 THEN 1  ELSE 0 END AS menu_have_discount ");
}

// The left joins keep an item listed when its menu, nomenclature, payment object or discount row
// is missing; those columns are then NULL.
QString receiptItemJoins()
{
    return QStringLiteral(
        "FROM receipt_item ri LEFT JOIN receipt r ON ri.receipt_uuid = r.uuid  LEFT JOIN `order` o ON "
        "r.order_uuid = o.uuid  LEFT JOIN menu m ON ri.menu_id = m.id  LEFT JOIN nomenclature n ON "
        "m.nomenclature_id = n.id  LEFT JOIN kkt_payment_object kpo ON m.kkt_payment_object_id = kpo.id LEFT JOIN "
        "discount d ON ri.discount_id = d.id  LEFT JOIN menu_discount_check mdc ON mdc.menu_uuid = m.uuid  LEFT JOIN "
        "menu_discount_check_without_group mdcwg ON mdcwg.menu_uuid = m.uuid ");
}

// Blocks until the query is done, so both callers run it inside an AsyncSQLQuery::run job.
QJsonArray receiptItemModifiersNow(const QString &receiptItemUuid)
{
    const BoundSql bound = fillSql(ReceiptItemViewLogic::modifiersStatement(), {receiptItemUuid});
    QSqlQuery query = AsyncSQLQuery::execSync(bound.sql, false, bound.binds);
    const ResultColumns columns(query);
    QJsonArray modifiers;
    while (query.next())
        modifiers.append(ReceiptItemRow::modifierJson(query, columns));
    return modifiers;
}

} // namespace

QString ReceiptItemViewLogic::nullOrEmptyCondition(const QString &column)
{
    return QStringLiteral(" (%1 IS NULL OR %1 = '') ").arg(column);
}

// The exact opposite of nullOrEmptyCondition, so in shiftFilter an order meets one of the two
// conditions and not both.
QString ReceiptItemViewLogic::notNullOrEmptyCondition(const QString &column)
{
    return QStringLiteral(" (%1 IS NOT NULL AND %1 != '') ").arg(column);
}

// Begins with AND because it follows an existing condition, and the outer parentheses keep its OR
// from weakening that condition. is_paid matters only without a shift; a full receipt passes paid
// or unpaid.
QString ReceiptItemViewLogic::shiftFilter()
{
    const QString column = QStringLiteral("o.shift_uuid");
    return QStringLiteral(" AND ((%1 AND r.type = '%2' AND r.is_paid = 0)       OR (%3 AND r.type = '%4')) ")
        .arg(nullOrEmptyCondition(column), QStringLiteral("pre_payment"), notNullOrEmptyCondition(column),
             QStringLiteral("full"));
}

// Items share a row when price sum, discount percent, discount id, recipe and group_id agree. Bulk
// items, changed recipes, payment object codes 31 and 33 and specifications other than 'simple'
// use their own uuid as group_id and so stay alone; the rest use the menu id. The price is cut to
// a whole number: a total of 1000 for 3 pieces gives 333.
QString ReceiptItemViewLogic::groupedStatement(bool orderedAggregates)
{
    // Before SQLite 3.44 (no CONCAT, no ORDER BY inside GROUP_CONCAT) each
    // uuid travels with its creation time and the reader puts them in order.
    const QString uuids =
        orderedAggregates
            ? QStringLiteral("CONCAT('[', GROUP_CONCAT(CONCAT('\"', ri.uuid, '\"') ORDER BY ri.created_at ASC), ']') "
                             "AS uuids_array")
            : QStringLiteral("'[' || IFNULL(group_concat(json_array(ri.created_at, ri.uuid)), '') || ']' AS "
                             "uuids_array");
    // The arg(uuids) call works on the middle literal alone, before the pieces are joined. On the
    // whole text it would overwrite the '%1' kept for the order uuid.
    return receiptDiscountChecks() +
           QStringLiteral(
               "SELECT CASE WHEN (m.is_bulk OR ri.is_recipe_change OR kpo.system_code == 31 OR   kpo.system_code == 33 "
               "OR n.sale_specification != 'simple') THEN ri.uuid   ELSE ri.menu_id END AS group_id, %1, "
               "SUM(ri.quantity) AS group_quantity, SUM(ri.total) AS total_price, CAST(SUM(ri.total) / "
               "SUM(ri.quantity) AS INTEGER) AS price, SUM(ri.discount_receipt) AS group_discount_receipt, "
               "SUM(CASE WHEN ri.status = 'ready' THEN ri.quantity ELSE 0 END) AS   count_ready_items, "
               "SUM(CASE WHEN ri.status = 'preparing' THEN ri.quantity ELSE 0 END) AS   count_preparing_items, "
               "SUM(CASE WHEN ri.status = 'pending' THEN ri.quantity ELSE 0 END) AS   count_pending_items, "
               "ri.*, o.uuid as order_uuid, m.name, m.image, m.icon,  m.icon_color,  m.is_bulk, ri.is_recipe_change, "
               "ri.recipe_id,  m.measurement, m.description, m.allergens, m.fat, m.compound, m.protein,  "
               "m.carbohydrate, m.kilocalories, m.legal_entity_uuid, m.is_free_price,  m.is_stopped, "
               "m.max_discount_percent, kpo.system_code as kpo_system_code, (SELECT name FROM recipe   where id = "
               "ri.recipe_id) AS recipe_name, n.sale_specification, ")
               .arg(uuids) +
           receiptLookupColumns() + receiptItemJoins() +
           QStringLiteral("WHERE o.uuid = '%1' AND ri.deleted_at IS NULL %2 GROUP BY (ri.menu_price + "
                          "ri.recipe_price), ri.discount_base_percent,  ri.discount_id, group_id, recipe_id "
                          "ORDER BY created_at ASC;");
}

// Gives a single item the same total, quantity and count columns as a group: uuids_array has one
// element, and the quantity lands in the count column that matches the item's status while the
// others are 0.
QString ReceiptItemViewLogic::itemStatement()
{
    return receiptDiscountChecks() +
           QStringLiteral(
               "SELECT ri.*, JSON_ARRAY(ri.uuid) AS uuids_array, ri.total AS total_price, ri.discount_receipt AS "
               "group_discount_receipt, ri.quantity AS group_quantity, o.uuid as order_uuid, m.name,  m.image, "
               "m.icon, m.icon_color, m.is_bulk, m.measurement, m.description, m.allergens, m.fat, m.compound, "
               "m.protein, m.carbohydrate, m.kilocalories, m.legal_entity_uuid,  m.is_free_price, m.is_stopped,  "
               "m.max_discount_percent,  kpo.system_code AS kpo_system_code,  (SELECT name FROM recipe WHERE id = "
               "ri.recipe_id) AS recipe_name,  n.sale_specification, CASE WHEN ri.status = 'ready' THEN ri.quantity "
               "ELSE 0 END AS count_ready_items, CASE WHEN ri.status = 'preparing' THEN ri.quantity ELSE 0 END AS "
               "count_preparing_items, CASE WHEN ri.status = 'pending' THEN ri.quantity ELSE 0 END AS "
               "count_pending_items, ") +
           receiptLookupColumns() + receiptItemJoins() +
           QStringLiteral("WHERE o.uuid = '%1' AND ri.deleted_at IS NULL %2 ORDER BY created_at ASC;");
}

// Joining text with NULL gives NULL in SQL, so COALESCE falls back to the bare name when there is
// no recipe: Milk with recipe Oat gives "Milk (Oat)", without it "Milk". Removed ingredients take
// their name from the n_removed and r_removed joins, which match only when is_removed is 1. GROUP
// BY leaves one row per change.
QString ReceiptItemViewLogic::modifiersStatement()
{
    return QStringLiteral(
        " SELECT  rirc.id,  rirc.price,  rirc.quantity,     rirc.uuid, rirc.is_removed,  CASE  WHEN rirc.is_removed = "
        "1  THEN COALESCE(n_removed.name || ' (' || r_removed.name || ')', n_removed.name)  ELSE COALESCE(n.name || "
        "' (' || r.name || ')', n.name)  END AS name FROM receipt_item_recipe_change rirc   LEFT JOIN "
        "recipe_change_to rct ON rirc.recipe_change_to_id = rct.id    LEFT JOIN nomenclature n ON "
        "rct.nomenclature_id = n.id   LEFT JOIN recipe r ON r.id = rct.nomenclature_recipe_id AND r.is_active = 1   "
        "LEFT JOIN nomenclature n_removed ON rirc.is_removed = 1 AND n_removed.uuid = rirc.removed_nomenclature_uuid "
        "  LEFT JOIN recipe r_removed ON rirc.is_removed = 1 AND r_removed.uuid = "
        "rirc.removed_nomenclature_recipe_uuid   WHERE rirc.receipt_item_uuid = '%1' AND rirc.deleted_at IS NULL  "
        "GROUP BY rirc.uuid;");
}

QFuture<QJsonArray> ReceiptItemViewLogic::arrayModifiers(const QString &receiptItemUuid) const
{
    if (receiptItemUuid.isEmpty())
        return QtFuture::makeReadyFuture(QJsonArray());
    return AsyncSQLQuery::run([receiptItemUuid] { return receiptItemModifiersNow(receiptItemUuid); });
}

QFuture<QList<ReceiptItemRow>> ReceiptItemViewLogic::receiptItemView(const QString &orderUuid,
                                                                      const AppEnv *env) const
{
    const bool grouped = env->terminalConfig.get().is_group_receipt_item;
    const bool isHoreca = env->pointConfig.get().is_horeca;
    return AsyncSQLQuery::run([orderUuid, grouped, isHoreca] {
        const QString statement = grouped ? groupedStatement(SqliteFeatures::orderedAggregates()) : itemStatement();
        // The order uuid fills '%1' in both places where it occurs. The filter goes in as a clause
        // because it is SQL text, not a value.
        const BoundSql bound =
            fillSql(statement, {orderUuid, SqlArg::clause(BoundSql{shiftFilter(), {}})});
        QSqlQuery query = AsyncSQLQuery::execSync(bound.sql, false, bound.binds);
        const ResultColumns columns(query);
        QList<ReceiptItemRow> rows;
        while (query.next()) {
            ReceiptItemRow row;
            row.fromSqlQuery(query, columns);
            // is_have_mod tests the same item uuid and deleted_at conditions as
            // modifiersStatement, so the skipped queries would have found nothing.
            if (row.is_have_mod)
                row.modifiers = receiptItemModifiersNow(row.uuid);
            row.is_horeca = isHoreca;
            rows << row;
        }
        return rows;
    });
}
