#pragma once

#include <QStringList>
#include <QtGlobal>

class Order;
class Receipt;
struct OrderContent;

// What a paid receipt holds: the lines that were in it when it was paid. A
// line added by a terminal that had not yet seen the payment came in a
// second after it: it was never charged, so it leaves the bill, removed as
// staff remove a line (a removal stays removed on every terminal). Decided
// from the order's records alone, so every terminal removes the same lines;
// the terminal whose staff added one tells them (OwnLines).
class PaidBill
{
public:
    // The second `receipt` was paid: its own closing when it is paid, else
    // its order's when the order is; 0 when neither is paid or the second is
    // not known.
    static qint64 paidAt(const Receipt &receipt, const Order &order);
    // The lines of `content`, live or removed, added after their receipt was paid.
    static QStringList crossed(const OrderContent &content);
    // Removes, at `removedAt`, each live line of `content` added after its
    // receipt was paid. True when it removed any.
    static bool dropCrossed(OrderContent &content, qint64 removedAt);
};
