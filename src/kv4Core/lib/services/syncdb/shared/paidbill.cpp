/*
 * Finds the lines and modifiers created after the payment of the receipt they sit in, and can mark
 * them removed. Both ways in first map each line of a live paid receipt to its payment second,
 * then compare a record's creation second with it; a modifier is judged through its line. With no
 * such receipt they return at once and change nothing.
 */
#include "paidbill.h"

#include "services/mathcore/ordercontent.h"

#include <QHash>

namespace {

// The second each line of a live paid receipt of `content` was paid.
QHash<QString, qint64> paidLines(const OrderContent &content)
{
    QHash<QString, qint64> receipts;
    for (const Receipt &receipt : content.receipts) {
        if (receipt.deleted_at != 0)
            continue;
        // An unknown payment second (0) leaves the receipt out, so none of its lines can count as
        // added late.
        if (const qint64 at = PaidBill::paidAt(receipt, content.order); at != 0)
            receipts.insert(receipt.uuid, at);
    }
    QHash<QString, qint64> lines;
    if (receipts.isEmpty())
        return lines;
    for (const ReceiptItem &line : content.items)
        if (const auto found = receipts.constFind(line.receipt_uuid); found != receipts.cend())
            lines.insert(line.uuid, *found);
    return lines;
}

// Whether a record created at `createdAt` of the line `line` came after the line's receipt was paid.
bool addedAfter(const QHash<QString, qint64> &paid, const QString &line, qint64 createdAt)
{
    const auto found = paid.constFind(line);
    // The comparison is strict: with payment at second 100, a record created at 100 stays and one
    // created at 101 is late. A line missing from the map is never late.
    return found != paid.cend() && createdAt > *found;
}

} // namespace

qint64 PaidBill::paidAt(const Receipt &receipt, const Order &order)
{
    // A paid receipt answers with its own closing even when that is 0; the order's is not tried
    // then.
    if (receipt.is_paid)
        return receipt.closed_at;
    if (order.is_paid)
        return order.closed_at;
    return 0;
}

QStringList PaidBill::crossed(const OrderContent &content)
{
    const QHash<QString, qint64> paid = paidLines(content);
    QStringList records;
    if (paid.isEmpty())
        return records;
    for (const ReceiptItem &line : content.items)
        if (addedAfter(paid, line.uuid, line.created_at))
            records << line.uuid;
    for (const ReceiptItemRecipeChange &modifier : content.recipe_changes)
        if (addedAfter(paid, modifier.receipt_item_uuid, modifier.created_at))
            records << modifier.uuid;
    return records;
}

PaidBill::Dropped PaidBill::dropCrossed(OrderContent &content, qint64 removedAt)
{
    const QHash<QString, qint64> paid = paidLines(content);
    Dropped dropped;
    if (paid.isEmpty())
        return dropped;
    for (ReceiptItem &line : content.items) {
        // A record already removed keeps its first removal time and is not reported as dropped.
        if (line.deleted_at != 0 || !addedAfter(paid, line.uuid, line.created_at))
            continue;
        line.setDeletedAt(removedAt);
        if (line.in_work)
            line.setInWork(false);
        dropped.records << line.uuid;
    }
    for (ReceiptItemRecipeChange &modifier : content.recipe_changes) {
        if (modifier.deleted_at != 0 || !addedAfter(paid, modifier.receipt_item_uuid, modifier.created_at))
            continue;
        modifier.setDeletedAt(removedAt);
        dropped.records << modifier.uuid;
        dropped.retotal.insert(modifier.receipt_item_uuid);
    }
    return dropped;
}
