#include "menuitemcolumns.h"

#include "logic/resultcolumns.h"

void MenuItemColumns::readMenuColumns(const QSqlQuery &q, const ResultColumns &c)
{
    id = c.toInt(q, "id");
    uuid = c.toString(q, "uuid");
    category_id = c.toInt(q, "category_id");
    legal_entity_uuid = c.toString(q, "legal_entity_uuid");
    name = c.toString(q, "name");
    vat = c.toString(q, "vat");
    taxation = c.toString(q, "taxation");
    price = c.toInt(q, "price");
    is_bulk = c.toBool(q, "is_bulk");
    is_active = c.toBool(q, "is_active");
    is_mod = c.toBool(q, "is_mod");
    is_free_price = c.toBool(q, "is_free_price");
    sort_position = c.toInt(q, "sort_position");
    department_id = c.toInt(q, "department_id");
    image = c.toString(q, "image");
    icon = c.toString(q, "icon");
    icon_color = c.toString(q, "icon_color");
    created_at = c.toULongLong(q, "created_at");
    updated_at = c.toULongLong(q, "updated_at");
    deleted_at = c.toULongLong(q, "deleted_at");
    measurement = c.toString(q, "measurement");
    description = c.toString(q, "description");
    compound = c.toString(q, "compound");
    allergens = c.toString(q, "allergens");
    carbohydrate = c.toDouble(q, "carbohydrate");
    fat = c.toDouble(q, "fat");
    protein = c.toDouble(q, "protein");
    kilocalories = c.toDouble(q, "kilocalories");
    count = c.toInt(q, "count");
    system_code = c.toInt(q, "system_code");
    kkt_payment_object_id = c.toInt(q, "kkt_payment_object_id");
    count_recipe = c.toInt(q, "count_recipe");
    sale_specification = c.toString(q, "sale_specification");
    type = c.toString(q, "type");
    keg_quantity = c.toDouble(q, "keg_quantity");
    keg_used_quantity = c.toDouble(q, "keg_used_quantity");
    is_favorite = c.toBool(q, "is_favorite");
    is_stopped = c.toBool(q, "is_stopped");
    stopped_comment = c.toString(q, "stopped_comment");
}
