#pragma once

#include <QString>

#include <optional>

class Order;

// The sum staff typed as an order's receipt discount, kept on this terminal
// only. The order's own `discount_base_sum` says what its receipts took of the
// rule, which is what the back office and the peers read; a typed sum larger
// than what the lines can take now waits here for lines that can take more.
// Nothing of it is journalled or sent.
//
// A kept sum stands while the order still carries no other rule and shows the
// amount its receipts took when the sum was kept: once the order was changed
// elsewhere (a peer, the back office), its own `discount_base_sum` is the rule
// again. Every call runs on the calling thread's connection, inside whatever
// transaction it holds; a failure throws DBException.
class TypedReceiptSum
{
public:
    TypedReceiptSum() = delete;

    // The typed sum that stands for the order, if one does.
    static std::optional<int> of(const Order &order);
    // Keeps `sum` as the order's typed rule, its receipts having taken `taken`.
    static void keep(const QString &orderUuid, int sum, int taken);
    // The order has no typed sum (another rule, or none).
    static void forget(const QString &orderUuid);
};
