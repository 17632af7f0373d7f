#pragma once

#include "services/mathcore/discountrule.h"

class Discount;
class Menu;
class ReceiptItem;

// What the catalogue gave a receipt line when a flow priced it, kept on the
// line itself: the most discount its menu position allowed and, for a reward,
// its promotion's rule. Every later spread of a discount over the line (a
// flow's, or the settle of a merge) reads these from the line, never from this
// terminal's catalogue, so two terminals whose catalogues differ (a promotion
// or a limit that reached one and not the other) price one order alike.
class LinePricing
{
public:
    LinePricing() = delete;

    // Keeps the limit of `menu` on a new line; a position not known allows everything.
    static void keepLimit(ReceiptItem &line, const Menu &menu);
    // Keeps the rule of the n-plus-one promotion `promotion` on a new reward
    // line; any other discount makes the line no reward.
    static void keepReward(ReceiptItem &line, const Discount &promotion);
    // A new line made of `from` (a piece split off, a quantity moved) keeps what `from` kept.
    static void copy(ReceiptItem &line, const ReceiptItem &from);

    // The most discount the line allows, whole percent.
    static double limit(const ReceiptItem &line);
    // The rule the line is priced under as a reward (empty when it is none):
    // type "n_plus_one", one discount for the line; a negative value is no rule.
    static DiscountRule reward(const ReceiptItem &line);
    static bool isReward(const ReceiptItem &line) { return !reward(line).calc_type.isEmpty(); }
};
