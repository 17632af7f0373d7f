#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class Order;
class Receipt;
struct OrderContent;

// What a paid receipt holds: the lines and modifiers that were in it when it
// was paid. One added by a terminal that had not yet seen the payment came
// in a second after it: it was never charged, so it leaves the bill, removed
// as staff remove one (a removal stays removed on every terminal), and a
// line that loses a modifier so comes to what it was charged. Decided from
// the order's records alone, so every terminal removes the same records;
// the terminal whose staff added one tells them (OwnLines).
class PaidBill
{
public:
    // What `dropCrossed` removed.
    struct Dropped
    {
        // The lines and modifiers removed.
        QStringList records;
        // The live lines that lost a modifier: their money is taken again.
        QSet<QString> retotal;
    };

    // The second `receipt` was paid: its own closing when it is paid, else
    // its order's when the order is; 0 when neither is paid or the second is
    // not known.
    static qint64 paidAt(const Receipt &receipt, const Order &order);
    // The lines and modifiers of `content`, live or removed, added after
    // their receipt was paid.
    static QStringList crossed(const OrderContent &content);
    // Removes, at `removedAt`, each live line and modifier of `content` added
    // after its receipt was paid.
    static Dropped dropCrossed(OrderContent &content, qint64 removedAt);
};
