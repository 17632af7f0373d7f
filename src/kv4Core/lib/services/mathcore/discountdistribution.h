#pragma once

#include "services/mathcore/ordercalculation.h"

// The content with the rule spread over its live lines, exactly to the minor
// unit: each line's share, rounded per line, then the rounding difference
// settled one unit at a time over the lines from the oldest (ties by uuid);
// shares cut to the limit the line keeps (LinePricing) and to its lowest price; the
// lines' prices and totals, their live recipe changes' shares and, for an
// order-wide rule, the receipts' and the order's discount totals recomputed.
// An order-wide rule reaches only the lines of the content's live receipts and
// passes over rewards (LinePricing::isReward, which keep the one unit an n-plus-one rule
// leaves them); every line it reaches keeps its amount equal to its total plus
// its item discount plus its share.
// Every field written is marked changed; nothing is written when the live
// lines amount to nothing. Throws a TextException when an amount does not fit
// the int money fields. The content is taken by value: a caller that moves
// its content in has it changed in place, without a copy of its lists.
// Reads nothing but the content and the rule.
OrderContent distributeDiscount(OrderContent content, const DiscountRule &rule);
