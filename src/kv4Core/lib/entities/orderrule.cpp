/*
 * Gives the discount rule inside an order a version that can be stamped, compared and carried to
 * another order. stamp and take write through the order's setters, while compare only reads, using
 * a key whose first element is discount_rule_at. take copies the version along with the rule, so a
 * rule taken over needs no new stamp.
 */
#include "orderrule.h"

#include "entities/order.h"
#include "repos/versionclock.h"

#include <array>

namespace {

// The sum that is itself the rule: the sum the receipts took, on a row where
// nothing else names a rule (a row of an older terminal).
int ruleSum(const Order &order)
{
    // With id, percent and typed sum all 0, a base sum of 500 counts as 500; with a percent of 10
    // it counts as 0.
    const bool named = order.discount_id != 0 || order.discount_base_percent != 0 || order.discount_typed_sum != 0;
    return named ? 0 : order.discount_base_sum;
}

std::array<qint64, 5> versionOf(const Order &order)
{
    // The element order settles ties: (100, 10, 0, 0, 0) is later than (100, 5, 7, 0, 0), because
    // the percent is compared before the id.
    return {order.discount_rule_at, order.discount_base_percent, order.discount_id, order.discount_typed_sum,
            ruleSum(order)};
}

} // namespace

void OrderRule::stamp(Order &order)
{
    // An old version of 1000 gives 1001 when the clock reads 990 or 1000, so the version rises
    // even if the clock steps back.
    order.setDiscountRuleAt(std::max(VersionClock::now(), order.discount_rule_at + 1));
}

int OrderRule::compare(const Order &a, const Order &b)
{
    const auto left = versionOf(a);
    const auto right = versionOf(b);
    return left < right ? -1 : right < left ? 1 : 0;
}

bool OrderRule::take(Order &into, const Order &from)
{
    bool changed = false;
    const auto set = [&changed](auto &field, auto value, auto setter) {
        // Equal fields are skipped, so their setters do not run and the result stays false when
        // nothing differs.
        if (field != value) {
            setter(value);
            changed = true;
        }
    };
    set(into.discount_rule_at, from.discount_rule_at, [&](qlonglong v) { into.setDiscountRuleAt(v); });
    set(into.discount_id, from.discount_id, [&](int v) { into.setDiscountId(v); });
    set(into.discount_base_percent, from.discount_base_percent, [&](int v) { into.setDiscountBasePercent(v); });
    set(into.discount_typed_sum, from.discount_typed_sum, [&](int v) { into.setDiscountTypedSum(v); });
    set(into.discount_base_sum, from.discount_base_sum, [&](int v) { into.setDiscountBaseSum(v); });
    return changed;
}
