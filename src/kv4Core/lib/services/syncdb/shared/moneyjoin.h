#pragma once

#include "entities/order.h"
#include "entities/orderrule.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"

#include <type_traits>

// What the merge of two versions of an order's record keeps of the version
// that lost: the facts of an order's money that hold whichever version wins.
// Each is a function of the two versions alone, the same in either order, so
// every terminal joins alike; the joined record is then written as a later
// version of its own (see OrderMoneySettler).
namespace MoneyJoin {

template <typename T>
inline constexpr bool applies =
    std::is_same_v<T, Order> || std::is_same_v<T, Receipt> || std::is_same_v<T, ReceiptItem>;

// A settled fact (paid, closed, fiscal) stays: a version written where it was
// not yet known never takes it back. The time it was closed is the one its
// version holds, else the other's. True when `winner` took any of it.
template <typename T>
inline bool joinSettled(T &winner, const T &loser)
{
    bool changed = false;
    if (loser.is_paid && !winner.is_paid) {
        winner.setIsPaid(true);
        changed = true;
    }
    if constexpr (requires { winner.is_closed; }) {
        if (loser.is_closed && !winner.is_closed) {
            winner.setIsClosed(true);
            changed = true;
        }
    }
    if constexpr (requires { winner.is_fiscal; }) {
        if (loser.is_fiscal && !winner.is_fiscal) {
            winner.setIsFiscal(true);
            changed = true;
        }
    }
    if (loser.closed_at != 0 && winner.closed_at == 0) {
        winner.setClosedAt(loser.closed_at);
        changed = true;
    }
    return changed;
}

// Whether the version of the order is paid or closed: its money is settled.
inline bool isSettled(const Order &order)
{
    return order.is_paid || order.is_closed;
}

// The order's payment and its closing stay. Its receipt rule is the rule of
// the settled version when only one of the two is settled (a rule typed where
// the payment was not yet known never enters the bill that was charged), else
// the later rule version of the two (OrderRule); a rule without a version
// (set where rules carry none) goes with its row. True when `winner` took
// anything of the loser.
inline bool join(Order &winner, const Order &loser)
{
    bool rule = false;
    if (isSettled(winner) != isSettled(loser))
        rule = isSettled(loser) && OrderRule::take(winner, loser);
    else
        rule = loser.discount_rule_at != 0 && OrderRule::compare(loser, winner) > 0 && OrderRule::take(winner, loser);
    const bool settled = joinSettled(winner, loser);
    return rule || settled;
}

// Whether `written`, the settled version that won over the unsettled stored
// `stored`, holds another rule than it: the stored lines were spread with a
// rule typed where the payment was not known, and the order's rule is
// spread again (OrderMoneySettler).
inline bool dropsRule(const Order &written, const Order &stored)
{
    return isSettled(written) && !isSettled(stored) && OrderRule::compare(written, stored) != 0;
}

// Whether `row`, a version that loses to the stored `kept`, was written where
// the payment or the closing `kept` holds was not known: its changes of the
// order's money (a rule, shares spread over the lines) may have come with
// it, and the order's rule is then spread again (OrderMoneySettler).
inline bool lacksSettlement(const Order &row, const Order &kept)
{
    return isSettled(kept) && !isSettled(row);
}

// A receipt's payment stays paid, its fiscal print printed.
inline bool join(Receipt &winner, const Receipt &loser)
{
    return joinSettled(winner, loser);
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
