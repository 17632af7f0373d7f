/*
 * Turns the discount stored on an order's row into a rule, and that rule into money on receipts
 * and lines. of() reads the row, spread() has the math service divide the rule and writes the
 * outcome back to the row, and clear() undoes the receipt shares. Rules read from an order or a
 * catalogue discount pass through applicable(), which swaps one with a negative value for the
 * empty rule.
 */
#include "receiptrule.h"

#include "entities/discount.h"
#include "flows/receiptitem/lineamounts.h"
#include "services/mathcore/mathcoreservice.h"
#include "services/mathcore/ordercalculation.h"
#include "shared/logmessage.h"

namespace {

DiscountRule receiptRule(const QString &calcType, int percent, int sum)
{
    DiscountRule rule;
    rule.calc_type = calcType;
    rule.percent = percent;
    rule.sum = sum;
    rule.is_receipt = 1;
    return rule;
}

} // namespace

DiscountRule ReceiptRule::of(const Order &order)
{
    // The order of the tests is the precedence: a percent wins over a standing typed sum, and that
    // over the sum taken. A row with percent 10 and base sum 500 gives a 10 percent rule, and the
    // 500 is ignored.
    if (order.discount_base_percent != 0)
        return applicable(receiptRule(QStringLiteral("percent"), order.discount_base_percent, 0));
    if (const int typed = order.standingTypedSum(); typed != 0)
        return applicable(receiptRule(QStringLiteral("sum"), 0, typed));
    if (order.discount_base_sum != 0)
        return applicable(receiptRule(QStringLiteral("sum"), 0, order.discount_base_sum));
    return {};
}

void ReceiptRule::spread(OrderContent &content, const DiscountRule &rule, const MathCoreService &math)
{
    // The content is moved in and replaced by the result, so everything read below is already
    // recalculated.
    content = math.calculateReceipt({std::move(content), rule});
    // The order keeps a percent as it was set, whatever its lines could take
    // of it now; its sum is what its receipts took, as the back office reads
    // it, and the sum of the rule (typed by staff or the catalogue
    // discount's) rides on the row beside it for lines that can take more later.
    const bool percent = rule.calc_type == QLatin1String("percent");
    // Counts live receipts of this order only: 300 and 200 on live receipts and 100 on a deleted
    // one make 500. The sum is kept in 64 bits and narrowed by moneyField() at the end.
    qint64 taken = 0;
    for (const Receipt &receipt : std::as_const(content.receipts))
        if (receipt.order_uuid == content.order.uuid && receipt.deleted_at == 0)
            taken = checkedAmountSum(taken, receipt.discount_amount);
    // Percent and sums exclude each other on the row. A sum rule of 1000 of which the receipts
    // could take 700 leaves percent 0, base sum 700 and typed sum 1000.
    content.order.setDiscountBasePercent(percent ? rule.percent : 0);
    content.order.setDiscountBaseSum(percent ? 0 : moneyField(taken));
    content.order.setDiscountTypedSum(percent ? 0 : rule.sum);
}

void ReceiptRule::clear(OrderContent &content)
{
    // Uuids of the live lines, used below to pass over modifiers of deleted ones. A line is noted
    // before its own share is tested, because its modifiers may carry a share when it has none.
    QSet<QString> lines;
    for (ReceiptItem &item : content.items) {
        if (item.deleted_at != 0)
            continue;
        lines.insert(item.uuid);
        if (item.discount_receipt == 0)
            continue;
        // The share goes back into the total, and the unit price follows from the new total: 900
        // with a share of 100 and quantity 2 becomes 1000, priced again over 2. Zeroing the share
        // afterwards keeps a second call from adding it twice.
        const qint64 total = checkedAmountSum(item.total, item.discount_receipt);
        item.setTotal(moneyField(total));
        item.setPrice(unitPrice(total, item.quantity));
        item.setDiscountReceipt(0);
    }
    for (ReceiptItemRecipeChange &change : content.recipe_changes) {
        if (change.is_removed || change.discount_receipt_amount == 0 || !lines.contains(change.receipt_item_uuid))
            continue;
        const qint64 total = checkedAmountSum(change.total, change.discount_receipt_amount);
        change.setTotal(moneyField(total));
        change.setPrice(unitPrice(total, change.quantity));
        change.setDiscountReceiptAmount(0);
    }
    for (Receipt &receipt : content.receipts) {
        if (receipt.discount_amount != 0)
            receipt.setDiscountAmount(0);
        if (receipt.discount_base_percent != 0)
            receipt.setDiscountBasePercent(0);
        if (receipt.discount_base_sum != 0)
            receipt.setDiscountBaseSum(0);
    }
    if (content.order.discount_base_sum != 0)
        content.order.setDiscountBaseSum(0);
    if (content.order.discount_typed_sum != 0)
        content.order.setDiscountTypedSum(0);
}

DiscountRule ReceiptRule::ofCatalogue(const Discount &discount, int isReceipt)
{
    // A receipt rule carries no discount type; only a line rule keeps the catalogue's.
    return applicable(
        {discount.calc_type, discount.percent, discount.sum, isReceipt, isReceipt ? QString() : discount.type});
}

bool ReceiptRule::isApplicable(const DiscountRule &rule)
{
    // Both values must hold: percent 10 with sum -5 is refused. Zero passes, so the empty rule
    // counts as applicable.
    if (rule.percent >= 0 && rule.sum >= 0)
        return true;
    KV_LOG(LogWarning, "ReceiptRule::isApplicable",
           "[FLOW][DISCOUNT] status=skipped msg=\"negative discount\" percent=" << rule.percent
                                                                              << " sum=" << rule.sum);
    return false;
}

DiscountRule ReceiptRule::applicable(const DiscountRule &rule)
{
    return isApplicable(rule) ? rule : DiscountRule{};
}
