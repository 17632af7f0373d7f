/*
 * Undoes a promotion on rows held in memory: one function restores a reward line's undiscounted
 * amounts, the other clears links to it. Neither stores anything; the caller saves the rows.
 */
#include "promotionlinks.h"

#include "flows/receiptitem/lineamounts.h"
#include "logic/moneyarithmetic.h"

void dropLineDiscount(ReceiptItem &line, QList<ReceiptItemRecipeChange> &modifiers)
{
    qint64 modifierTotal = 0;
    for (ReceiptItemRecipeChange &modifier : modifiers) {
        if (modifier.is_removed || modifier.deleted_at != 0)
            continue;
        // The total is restored first because the price is derived from it: 270 with a discount of
        // 30 and quantity 2 gives total 300, price 150.
        if (modifier.discount_amount != 0) {
            modifier.setTotal(moneyField(qint64(modifier.total) + modifier.discount_amount));
            modifier.setDiscountAmount(0);
            modifier.setPrice(unitPrice(modifier.total, modifier.quantity));
        }
        modifierTotal = checkedAmountSum(modifierTotal, modifier.total);
    }
    line.setDiscountAmount(0);
    line.setDiscountId(0);
    line.setDiscountUuid(QString());
    line.setDiscountBasePercent(0);
    line.setDiscountBaseSum(0);
    // With menu price 1000, recipe price 200, quantity 2, receipt share 100 and modifiers 300, the
    // total is 2400 - 100 + 300 = 2600.
    const qint64 total = checkedAmountSum(
        truncOfProduct(qint64(line.menu_price) + line.recipe_price, line.quantity) - line.discount_receipt,
        modifierTotal);
    line.setTotal(moneyField(total));
    line.setPrice(unitPrice(total, line.quantity));
}

QList<ReceiptItem> unlinkedCopies(const QList<ReceiptItem> &lines, const QSet<QString> &keep)
{
    QList<ReceiptItem> copies;
    for (ReceiptItem line : lines) {
        if (keep.contains(line.uuid))
            continue;
        line.setDiscountParentReceiptItemUuid(QString());
        copies << line;
    }
    return copies;
}
