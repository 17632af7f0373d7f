#include "tapmenurow.h"

#include "logic/menuviewsql.h"
#include "logic/resultcolumns.h"

void TapMenuRow::fromSqlQuery(const QSqlQuery &q, const ResultColumns &c)
{
    tap_id = c.toString(q, "tap_id");
    tap_name = c.toString(q, "tap_name");
    has_keg = !c.value(q, "keg_id").isNull();
    if (!has_keg)
        return;
    is_bulk = c.toBool(q, "is_bulk");
    is_favorite = c.toBool(q, "is_favorite");
    is_stopped = c.toBool(q, "is_stopped");
    keg_uuid = c.toString(q, "keg_uuid");
    kkt_payment_object_id = c.toInt(q, "kkt_payment_object_id");
    measurement = c.toString(q, "measurement");
    menu_description = c.toString(q, "menu_description");
    keg_menu_id = c.toInt(q, "keg_menu_id");
    menu_name = c.toString(q, "menu_name");
    price = c.toInt(q, "price");
    quantity = c.toDouble(q, "quantity");
    expired_min_date = c.toLongLong(q, "expired_min_date");
    type = c.toString(q, "type");
    sale_specification = c.toString(q, "sale_specification");
    used_quantity = c.toDouble(q, "used_quantity");
    have_discount = c.toBool(q, "have_discount");
    have_rewards = c.toBool(q, "have_rewards");
    n_plus_one_quantities = MenuViewSql::sortedQuantities(c.toJsonArray(q, "n_plus_one_quantities"));
}
