#pragma once

#include "services/mathcore/ordercalculation.h"

#include <functional>

// The most discount (whole percent) the menu position with that id allows.
using DiscountLimit = std::function<double(int menuId)>;

// The content with the rule spread over its live lines, exactly to the minor
// unit: each line's share, rounded per line, then the rounding difference
// settled one unit at a time over the lines from the oldest (ties by uuid);
// shares cut to the position's limit and to the line's lowest price; the
// lines' prices and totals, their live recipe changes' shares and, for an
// order-wide rule, the receipts' and the order's discount totals recomputed.
// Every field written is marked changed; nothing is written when the live
// lines amount to nothing. Throws a TextException when an amount does not fit
// the int money fields. The content is taken by value: a caller that moves
// its content in has it changed in place, without a copy of its lists.
OrderContent distributeDiscount(OrderContent content, const DiscountRule &rule, const DiscountLimit &limitOf);
