#pragma once

#include "entities/order.h"
#include "entities/orderrule.h"
#include "entities/receiptitem.h"

#include <type_traits>

// What the merge of two versions of an order's record keeps of the version
// that lost: the facts of an order's money that hold whichever version wins.
// Each is a function of the two versions alone, the same in either order, so
// every terminal joins alike; the joined record is then written as a later
// version of its own (see OrderMoneySettler).
namespace MoneyJoin {

template <typename T>
inline constexpr bool applies = std::is_same_v<T, Order> || std::is_same_v<T, ReceiptItem>;

// The order's receipt rule is the later rule version of the two (OrderRule).
// A rule without a version (set where rules carry none) goes with its row.
// True when `winner` took the loser's rule.
inline bool join(Order &winner, const Order &loser)
{
    return loser.discount_rule_at != 0 && OrderRule::compare(loser, winner) > 0 && OrderRule::take(winner, loser);
}

// A removed line stays removed: a version written where the removal was not
// yet known (a recalculation of the order) never brings it back. True when
// `winner` took the loser's removal.
inline bool join(ReceiptItem &winner, const ReceiptItem &loser)
{
    if (winner.deleted_at != 0 || loser.deleted_at == 0)
        return false;
    winner.setDeletedAt(loser.deleted_at);
    if (winner.in_work)
        winner.setInWork(false);
    return true;
}

} // namespace MoneyJoin
