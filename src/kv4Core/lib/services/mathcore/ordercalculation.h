#pragma once

#include "services/mathcore/discountrule.h"
#include "services/mathcore/ordercontent.h"

// What MathCoreService::calculateReceipt works on: an order's content and the rule to apply.
struct OrderCalculation
{
    OrderContent content;
    DiscountRule rule;
};
