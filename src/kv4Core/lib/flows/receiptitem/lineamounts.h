#pragma once

#include <QtGlobal>

#include <cmath>

// The price of one unit of a line or a recipe change: its total divided by its
// quantity, truncated toward zero; 0 for a quantity of 0 (or one that is not a
// finite number), where the division gives no price.
inline int unitPrice(double total, double quantity)
{
    if (quantity == 0 || !std::isfinite(quantity))
        return 0;
    const double price = std::trunc(total / quantity);
    return std::isfinite(price) ? int(qBound(double(INT_MIN), price, double(INT_MAX))) : 0;
}
