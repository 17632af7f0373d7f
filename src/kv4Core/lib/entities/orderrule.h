#pragma once

#include <QtGlobal>

class Order;

// The receipt rule of an order as a value of its own inside the order's row:
// `discount_id`, `discount_base_percent`, `discount_typed_sum` and, where no
// other field names a rule, `discount_base_sum`, with its version
// `discount_rule_at`. A change of the order's lines rewrites the row, but the
// rule it carries keeps its version; a merge of two rows keeps the rule of
// the later rule version, whichever row wins.
class OrderRule
{
public:
    OrderRule() = delete;

    // Marks the rule of `order` as set (or taken off) now: its version
    // becomes the later of the version clock's second and one second past
    // the version it replaces, so the rule typed last on this terminal is the
    // later one within a second too.
    static void stamp(Order &order);
    // Negative when the rule `a` holds is the earlier version, positive when
    // it is the later one, 0 when they are the same rule of the same version.
    // Versions of one second are ordered by the rule's fields, so every
    // terminal picks the same one.
    static int compare(const Order &a, const Order &b);
    // `into` with the rule of `from` (and its version), each field changed
    // marked. True when that changed `into`.
    static bool take(Order &into, const Order &from);
};
