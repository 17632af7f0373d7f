/*
 * Maps one row of the discount table onto a Discount. Each value is looked up by column name, so
 * the order of columns in the SELECT does not matter, and then converted to the field's own type.
 * The caller positions the query, since nothing here moves it.
 */
#include "discount.h"

#include "entities/rowvalue.h"

QString Discount::tableName() const { return QStringLiteral("discount"); }

// Every field is assigned, so an object can be reused for another row without keeping values of
// the previous one. A null QVariant converts to 0, false or an empty text, which makes NULL and
// zero look the same afterwards.
void Discount::fromSqlQuery(QSqlQuery &query)
{
    id = rowValue(query, "id").toInt();
    uuid = rowValue(query, "uuid").toString();
    type = rowValue(query, "type").toString();
    name = rowValue(query, "name").toString();
    percent = rowValue(query, "percent").toInt();
    sum = rowValue(query, "sum").toInt();
    description = rowValue(query, "description").toString();
    entity = rowValue(query, "entity").toString();
    entity_io_type = rowValue(query, "entity_io_type").toString();
    calc_type = rowValue(query, "calc_type").toString();
    // The column name stays "for" here; only the C++ member carries the underscore.
    for_ = rowValue(query, "for").toString();
    is_active = rowValue(query, "is_active").toBool();
    is_default = rowValue(query, "is_default").toBool();
    is_steps = rowValue(query, "is_steps").toBool();
    birthday_bonus = rowValue(query, "birthday_bonus").toInt();
    birthday_before_days = rowValue(query, "birthday_before_days").toInt();
    birthday_after_days = rowValue(query, "birthday_after_days").toInt();
    bonus_expired_days = rowValue(query, "bonus_expired_days").toInt();
    maximum_payment_with_bonus = rowValue(query, "maximum_payment_with_bonus").toInt();
    welcome_bonus = rowValue(query, "welcome_bonus").toInt();
    schedule = rowValue(query, "schedule").toString();
    menu_group_uuid = rowValue(query, "menu_group_uuid").toString();
    n_plus_one_quantity = rowValue(query, "n_plus_one_quantity").toInt();
    is_to_all = rowValue(query, "is_to_all").toBool();
    reward_is_to_all = rowValue(query, "reward_is_to_all").toBool();
    reward_menu_group_uuid = rowValue(query, "reward_menu_group_uuid").toString();
    created_at = rowValue(query, "created_at").toLongLong();
    updated_at = rowValue(query, "updated_at").toLongLong();
    deleted_at = rowValue(query, "deleted_at").toLongLong();
    is_replenishment_with_expense_bonus = rowValue(query, "is_replenishment_with_expense_bonus").toBool();
}
