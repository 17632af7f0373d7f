/*
 * Copies a menu position's discount limit and an n-plus-one promotion's rule onto a receipt line,
 * and later rebuilds a DiscountRule from those stored fields alone. An empty `reward_calc_type`
 * marks a line that is no reward.
 */
#include "linepricing.h"

#include "entities/discount.h"
#include "entities/menu.h"
#include "entities/receiptitem.h"

namespace {

const QString Percent = QStringLiteral("percent");
const QString Sum = QStringLiteral("sum");
const QString NPlusOne = QStringLiteral("n_plus_one");

} // namespace

void LinePricing::keepLimit(ReceiptItem &line, const Menu &menu)
{
    line.setMaxDiscountPercent(menu.uuid.isEmpty() ? 100.0 : menu.max_discount_percent);
}

void LinePricing::keepReward(ReceiptItem &line, const Discount &promotion)
{
    // Both fields are reset, so a line that held a rule before keeps no part of it.
    if (promotion.id == 0 || promotion.type != NPlusOne) {
        line.setRewardCalcType(QString());
        line.setRewardValue(0);
        return;
    }
    const bool percent = promotion.calc_type == Percent;
    line.setRewardCalcType(percent ? Percent : Sum);
    line.setRewardValue(percent ? promotion.percent : promotion.sum);
}

void LinePricing::copy(ReceiptItem &line, const ReceiptItem &from)
{
    line.setMaxDiscountPercent(from.max_discount_percent);
    line.setRewardCalcType(from.reward_calc_type);
    line.setRewardValue(from.reward_value);
}

double LinePricing::limit(const ReceiptItem &line)
{
    return line.max_discount_percent;
}

DiscountRule LinePricing::reward(const ReceiptItem &line)
{
    if (line.reward_calc_type.isEmpty() || line.reward_value < 0)
        return {};
    const bool percent = line.reward_calc_type == Percent;
    // `is_receipt` is 0, so the rule concerns this line alone; a stored "percent" with 5000
    // becomes percent 5000 and sum 0.
    return {percent ? Percent : Sum, percent ? line.reward_value : 0, percent ? 0 : line.reward_value, 0, NPlusOne};
}
