#pragma once

#include <QtGlobal>

// An amount computed exactly in 64 bits as the int money field that stores
// it; a TextException "Невозможно рассчитать чек" refuses the run when the
// field cannot hold it, so an amount is never wrapped or clamped.
int moneyField(qint64 amount);

// `total` plus `amount`, refused as above when the sum leaves 64 bits.
qint64 checkedAmountSum(qint64 total, qint64 amount);

// The price of one unit of a line or a recipe change: its total divided by
// its quantity, exactly and truncated toward zero (7 over 0.07 gives 100); 0
// for a quantity of 0 (or one that is not a number), where the division gives
// no price; refused as above when the price does not fit its field.
int unitPrice(qint64 total, double quantity);
