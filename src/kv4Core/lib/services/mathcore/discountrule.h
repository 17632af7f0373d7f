#pragma once

#include <QString>

// One discount to spread over an order's lines.
struct DiscountRule
{
    // "percent": `percent` applies (hundredths of a percent, 1000 is 10 %);
    // any other text: the fixed `sum` in minor units applies.
    QString calc_type;
    int percent = 0;
    int sum = 0;
    // 1: one discount for the whole order, spread over its lines; any other
    // value: the same discount for each line.
    int is_receipt = 1;
    // The discount's own type ("n_plus_one" rewards cost one unit, not nothing).
    QString type;
};
