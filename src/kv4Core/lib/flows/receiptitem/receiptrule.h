#pragma once

#include "services/mathcore/discountrule.h"

class Discount;
class MathCoreService;
class Order;
struct OrderContent;

// The receipt discount of an order: which rule its row names and how that
// rule becomes the money of its receipts and lines. The flows that change an
// order's lines or its rule and the merge of other terminals' changes all
// spread the rule through here, so the same order gives the same money on
// every terminal.
class ReceiptRule
{
public:
    ReceiptRule() = delete;

    // The rule the order's row holds: its percent (typed, or its catalogue
    // discount's as it was set), the sum of its rule (typed, or its
    // catalogue discount's) while it stands, else the sum its receipts took
    // (the empty rule when none). Read from the row alone, never from this
    // terminal's catalogue nor from a receipt: every terminal spreads the
    // same rule, and a receipt revived or created takes it as it stands.
    static DiscountRule of(const Order &order);
    // Spreads `rule` over the content: the order keeps a percent as it was
    // set and, as its sum, what its receipts took; a sum rule (typed, or a
    // catalogue discount's) stays on the order's row whole.
    // Refused ("Невозможно рассчитать чек") when a sum does not fit its field.
    static void spread(OrderContent &content, const DiscountRule &rule, const MathCoreService &math);
    // Takes every share of a receipt rule off the content's live lines,
    // modifiers and receipts, and the rule's sums off the order: what an
    // order without a receipt rule holds. The line keeps its amount.
    static void clear(OrderContent &content);

    // The rule of a catalogue discount, through `applicable`.
    static DiscountRule ofCatalogue(const Discount &discount, int isReceipt);
    // False, with one warning, when the rule's percent or sum is negative:
    // such a discount would raise the price and is not applied.
    static bool isApplicable(const DiscountRule &rule);
    // The rule itself when it is applicable, else the empty rule.
    static DiscountRule applicable(const DiscountRule &rule);
};
