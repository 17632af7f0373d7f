#include "receiptitemrow.h"

#include "logic/resultcolumns.h"
#include "logic/salekinds.h"

#include <algorithm>

namespace {

// The uuids of a group, oldest first. The array holds either the uuids
// themselves, already in that order, or [created_at, uuid] pairs in no order.
QJsonArray receiptGroupUuids(const QJsonArray &array)
{
    if (array.isEmpty() || !array.first().isArray())
        return array;
    QList<std::pair<double, QJsonValue>> stamped;
    for (const QJsonValue &pair : array)
        stamped.append({pair.toArray().at(0).toDouble(), pair.toArray().at(1)});
    std::stable_sort(stamped.begin(), stamped.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QJsonArray uuids;
    for (const auto &entry : std::as_const(stamped))
        uuids.append(entry.second);
    return uuids;
}

} // namespace

void ReceiptItemRow::fromSqlQuery(const QSqlQuery &q, const ResultColumns &c)
{
    id = c.toInt(q, "id");
    uuid = c.toString(q, "uuid");
    order_uuid = c.toString(q, "order_uuid");
    receipt_uuid = c.toString(q, "receipt_uuid");
    menu_id = c.toInt(q, "menu_id");
    menu_price = c.toInt(q, "menu_price");
    price = c.toInt(q, "price");
    min_price = c.toInt(q, "min_price");
    discount_id = c.toInt(q, "discount_id");
    discount_amount = c.toInt(q, "discount_amount");
    group_discount_receipt = c.toInt(q, "group_discount_receipt");
    quantity = c.toDouble(q, "quantity");
    expense_bonus = c.toInt(q, "expense_bonus");
    total_price = c.toInt(q, "total_price");
    comment = c.toString(q, "comment");
    replenishment_bonus = c.toInt(q, "replenishment_bonus");
    warehouse_writeoff_reason_uuid = c.toString(q, "warehouse_writeoff_reason_uuid");
    recipe_id = c.toInt(q, "recipe_id");
    recipe_price = c.toInt(q, "recipe_price");
    recipe_name = c.toString(q, "recipe_name");
    in_work = c.toBool(q, "in_work");
    discount_base_percent = c.toInt(q, "discount_base_percent");
    discount_base_sum = c.toInt(q, "discount_base_sum");
    created_at = c.toLongLong(q, "created_at");
    updated_at = c.toLongLong(q, "updated_at");
    deleted_at = c.toLongLong(q, "deleted_at");
    egais_status = c.toString(q, "egais_status");
    egais_description = c.toString(q, "egais_description");
    rr_status = c.toString(q, "rr_status");
    rr_description = c.toString(q, "rr_description");
    lmchz_status = c.toString(q, "lmchz_status");
    lmchz_description = c.toString(q, "lmchz_description");
    oism_status = c.toString(q, "oism_status");
    oism_description = c.toString(q, "oism_description");
    tspiot_status = c.toString(q, "tspiot_status");
    tspiot_description = c.toString(q, "tspiot_description");
    status = c.toString(q, "status");
    is_free_price = c.toBool(q, "is_free_price");
    name = c.toString(q, "name");
    image = c.toString(q, "image");
    icon = c.toString(q, "icon");
    icon_color = c.toString(q, "icon_color");
    is_bulk = c.toBool(q, "is_bulk");
    measurement = c.toString(q, "measurement");
    description = c.toString(q, "description");
    allergens = c.toString(q, "allergens");
    fat = c.toString(q, "fat");
    compound = c.toString(q, "compound");
    protein = c.toString(q, "protein");
    carbohydrate = c.toString(q, "carbohydrate");
    kilocalories = c.toString(q, "kilocalories");
    legal_entity_uuid = c.toString(q, "legal_entity_uuid");
    group_quantity = c.toDouble(q, "group_quantity");
    total_by_menu_id = c.toDouble(q, "total_by_menu_id");
    is_recipe_change = c.toBool(q, "is_recipe_change");
    is_have_mod = c.toBool(q, "is_have_mod");
    count_ready_items = c.toInt(q, "count_ready_items");
    count_preparing_items = c.toInt(q, "count_preparing_items");
    count_pending_items = c.toInt(q, "count_pending_items");
    sale_specification = c.toString(q, "sale_specification");
    uuids_array = receiptGroupUuids(c.toJsonArray(q, "uuids_array"));
    kpo_system_code = c.toInt(q, "kpo_system_code");
    is_stopped = c.toBool(q, "is_stopped");
    is_marked = SaleKinds::isMarked(kpo_system_code);
    is_keg = SaleKinds::isKeg(sale_specification);
    is_strong_alcohol = sale_specification == QLatin1String("strong_alcohol");
    is_light_alcohol = sale_specification == QLatin1String("light_alcohol");
    markcode = QString::fromUtf8(QByteArray::fromBase64(c.value(q, "markcode").toByteArray()));
    max_discount_percent = c.value(q, "max_discount_percent").toFloat();
    is_promo = c.toBool(q, "is_promo");
    menu_have_discount = c.toBool(q, "menu_have_discount");
}

QJsonObject ReceiptItemRow::modifierJson(const QSqlQuery &q, const ResultColumns &c)
{
    return {{QStringLiteral("id"), c.toInt(q, "id")},
            {QStringLiteral("uuid"), c.toString(q, "uuid")},
            {QStringLiteral("recipeName"), c.toString(q, "name")},
            {QStringLiteral("recipePrice"), c.toInt(q, "price")},
            {QStringLiteral("quantity"), c.toDouble(q, "quantity")},
            {QStringLiteral("isRemoved"), c.toBool(q, "is_removed")}};
}
