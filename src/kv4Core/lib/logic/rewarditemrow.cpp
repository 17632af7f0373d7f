/*
 * Copies one row of the reward query into a RewardItemRow and turns that row into the JSON object
 * shown for the reward. fromSqlQuery needs a query standing on a row and a ResultColumns built
 * from the same result, and toJson reads what it stored. Neither checks its input: a column that
 * is NULL or absent from the result becomes zero, false or an empty string, and goes out as such.
 */
#include "rewarditemrow.h"

#include "logic/resultcolumns.h"
#include "logic/salekinds.h"

void RewardItemRow::fromSqlQuery(const QSqlQuery &q, const ResultColumns &c)
{
    // The menu item's own columns are filled here; the lines below read the discount columns that
    // the reward statement adds to them.
    readMenuColumns(q, c);
    // A NULL id reads as 0, the same value the member starts with, so 0 cannot be told from "no
    // discount".
    rewards_discount_id = c.toInt(q, "rewards_discount_id");
    group_name_buy = c.toString(q, "group_name_buy");
    group_name_reward = c.toString(q, "group_name_reward");
    discount_name = c.toString(q, "discount_name");
    // The statement delivers this flag and the next as 0 or 1, with NULL already replaced by 0.
    have_discount = c.toBool(q, "have_discount");
    have_rewards = c.toBool(q, "have_rewards");
    n_plus_one_quantity = c.toDouble(q, "n_plus_one_quantity");
    percent = c.toInt(q, "percent");
    sum = c.toInt(q, "sum");
    group_uuid_buy = c.toString(q, "group_uuid_buy");
    is_to_all = c.toBool(q, "is_to_all");
}

// Several keys differ from their members: group_name_reward goes out as "groupName" and
// kkt_payment_object_id as "paymentObjectCode". group_name_buy has no key here, since it serves
// the group's title instead.
QJsonObject RewardItemRow::toJson() const
{
    // Three flags are worked out here rather than stored: isKeg and isStrongAlcohol from
    // sale_specification, isMark from system_code. A system_code of 31 gives isMark true, 30 gives
    // false.
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("uuid"), uuid},
        {QStringLiteral("categoryId"), category_id},
        {QStringLiteral("legalEntityUuid"), legal_entity_uuid},
        {QStringLiteral("name"), name},
        {QStringLiteral("vat"), vat},
        {QStringLiteral("taxation"), taxation},
        {QStringLiteral("price"), price},
        {QStringLiteral("isBulk"), is_bulk},
        {QStringLiteral("isActive"), is_active},
        {QStringLiteral("sort_position"), sort_position},
        {QStringLiteral("department_id"), department_id},
        {QStringLiteral("image"), image},
        {QStringLiteral("icon"), icon},
        {QStringLiteral("iconColor"), icon_color},
        {QStringLiteral("created_at"), qint64(created_at)},
        {QStringLiteral("updated_at"), qint64(updated_at)},
        {QStringLiteral("deleted_at"), qint64(deleted_at)},
        {QStringLiteral("measurement"), measurement},
        {QStringLiteral("description"), description},
        {QStringLiteral("compound"), compound},
        {QStringLiteral("allergens"), allergens},
        {QStringLiteral("carbohydrate"), carbohydrate},
        {QStringLiteral("fat"), fat},
        {QStringLiteral("protein"), protein},
        {QStringLiteral("kilocalories"), kilocalories},
        {QStringLiteral("count"), count},
        {QStringLiteral("system_code"), system_code},
        {QStringLiteral("paymentObjectCode"), kkt_payment_object_id},
        {QStringLiteral("countRecipe"), count_recipe},
        {QStringLiteral("isMod"), is_mod},
        {QStringLiteral("type"), type},
        {QStringLiteral("saleSpecification"), sale_specification},
        {QStringLiteral("kegQuantity"), keg_quantity},
        {QStringLiteral("kegUsedQuantity"), keg_used_quantity},
        {QStringLiteral("isFavorite"), is_favorite},
        {QStringLiteral("isStopped"), is_stopped},
        {QStringLiteral("stopped_comment"), stopped_comment},
        {QStringLiteral("isFreePrice"), is_free_price},
        {QStringLiteral("haveDiscount"), have_discount},
        {QStringLiteral("haveRewards"), have_rewards},
        {QStringLiteral("nPlusOneQuantity"), n_plus_one_quantity},
        {QStringLiteral("groupName"), group_name_reward},
        {QStringLiteral("discountName"), discount_name},
        {QStringLiteral("sum"), sum},
        {QStringLiteral("percent"), percent},
        {QStringLiteral("rewardDiscountId"), rewards_discount_id},
        {QStringLiteral("isKeg"), SaleKinds::isKeg(sale_specification)},
        {QStringLiteral("isStrongAlcohol"), sale_specification == QLatin1String("strong_alcohol")},
        {QStringLiteral("isMark"), SaleKinds::isMarked(system_code)},
        {QStringLiteral("groupUuidBuy"), group_uuid_buy},
        {QStringLiteral("isToAll"), is_to_all},
    };
}
