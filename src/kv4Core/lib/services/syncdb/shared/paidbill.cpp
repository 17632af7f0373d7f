#include "paidbill.h"

#include "services/mathcore/ordercontent.h"

#include <QHash>

namespace {

// The second each live receipt of `content` was paid, for those paid.
QHash<QString, qint64> paidReceipts(const OrderContent &content)
{
    QHash<QString, qint64> paid;
    for (const Receipt &receipt : content.receipts) {
        if (receipt.deleted_at != 0)
            continue;
        if (const qint64 at = PaidBill::paidAt(receipt, content.order); at != 0)
            paid.insert(receipt.uuid, at);
    }
    return paid;
}

bool addedAfter(const ReceiptItem &line, const QHash<QString, qint64> &paid)
{
    const auto found = paid.constFind(line.receipt_uuid);
    return found != paid.cend() && line.created_at > *found;
}

} // namespace

qint64 PaidBill::paidAt(const Receipt &receipt, const Order &order)
{
    if (receipt.is_paid)
        return receipt.closed_at;
    if (order.is_paid)
        return order.closed_at;
    return 0;
}

QStringList PaidBill::crossed(const OrderContent &content)
{
    const QHash<QString, qint64> paid = paidReceipts(content);
    QStringList lines;
    if (paid.isEmpty())
        return lines;
    for (const ReceiptItem &line : content.items)
        if (addedAfter(line, paid))
            lines << line.uuid;
    return lines;
}

bool PaidBill::dropCrossed(OrderContent &content, qint64 removedAt)
{
    const QHash<QString, qint64> paid = paidReceipts(content);
    if (paid.isEmpty())
        return false;
    bool dropped = false;
    for (ReceiptItem &line : content.items) {
        if (line.deleted_at != 0 || !addedAfter(line, paid))
            continue;
        line.setDeletedAt(removedAt);
        if (line.in_work)
            line.setInWork(false);
        dropped = true;
    }
    return dropped;
}
