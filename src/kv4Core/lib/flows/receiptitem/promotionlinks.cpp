#include "promotionlinks.h"

#include "flows/receiptitem/lineamounts.h"
#include "logic/moneyarithmetic.h"

void dropLineDiscount(ReceiptItem &line, qint64 now)
{
    line.setDiscountAmount(0);
    line.setDiscountId(0);
    line.setDiscountUuid(QString());
    line.setDiscountBasePercent(0);
    line.setDiscountBaseSum(0);
    line.setUpdatedAt(now);
    const qint64 total =
        truncOfProduct(qint64(line.menu_price) + line.recipe_price, line.quantity) - line.discount_receipt;
    line.setTotal(moneyField(total));
    line.setPrice(unitPrice(total, line.quantity));
}

QList<ReceiptItem> unlinkedCopies(const QList<ReceiptItem> &lines, const QSet<QString> &keep, qint64 now)
{
    QList<ReceiptItem> copies;
    for (ReceiptItem line : lines) {
        if (keep.contains(line.uuid))
            continue;
        line.setDiscountParentReceiptItemUuid(QString());
        line.setUpdatedAt(now);
        copies << line;
    }
    return copies;
}
