#include "mathcoreservice.h"

#include "logic/moneyarithmetic.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr double MaxDiscountPercent = 100.0;

bool live(const ReceiptItem &item)
{
    return item.deleted_at == 0;
}

// One call's working values, by line position.
struct Spread
{
    const DiscountRule &rule;
    QList<qint64> amount;  // A: what the line costs before this discount
    QList<qint64> share;   // D: the line's part of the discount
    QHash<QString, qint64> modifiers; // C: the modifier total, by line uuid
    double total = 0;      // S

    bool percentRule() const { return rule.calc_type == QLatin1String("percent"); }
    bool receiptRule() const { return rule.is_receipt == 1; }
};

qint64 modifierTotal(const OrderContent &content, const ReceiptItem &item)
{
    qint64 sum = 0;
    for (const ReceiptItemRecipeChange &change : content.recipe_changes) {
        if (change.receipt_item_uuid == item.uuid && change.deleted_at == 0)
            sum += change.total + change.discount_amount + change.discount_receipt_amount;
    }
    return sum;
}

void measureLines(const OrderContent &content, Spread &spread)
{
    for (qsizetype i = 0; i < content.items.size(); ++i) {
        const ReceiptItem &item = content.items.at(i);
        if (!live(item))
            continue;
        const qint64 modifiers = item.is_recipe_change ? modifierTotal(content, item) : 0;
        spread.modifiers.insert(item.uuid, modifiers);
        qint64 amount = qint64(std::trunc(double(item.menu_price + item.recipe_price) * item.quantity));
        if (spread.receiptRule())
            amount -= item.discount_amount;
        amount += modifiers;
        spread.amount[i] = amount;
        spread.total += double(amount);
    }
}

qint64 lineShare(const Spread &spread, qint64 amount)
{
    if (spread.percentRule())
        return percentOf(spread.rule.percent / 100.0, amount);
    if (!spread.receiptRule())
        return spread.rule.sum;
    const float part = float(double(float(amount)) / spread.total);
    return qint64(std::trunc(float(spread.rule.sum) * part));
}

qint64 target(const Spread &spread, qsizetype lines)
{
    if (spread.percentRule())
        return percentOf(spread.rule.percent / 100.0, qint64(std::trunc(spread.total)));
    return spread.receiptRule() ? spread.rule.sum : qint64(spread.rule.sum) * lines;
}

// Live positions, oldest line first (ties by uuid).
QList<qsizetype> settlementOrder(const QList<ReceiptItem> &items)
{
    QList<qsizetype> order;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (live(items.at(i)))
            order << i;
    }
    std::stable_sort(order.begin(), order.end(), [&items](qsizetype a, qsizetype b) {
        const ReceiptItem &x = items.at(a);
        const ReceiptItem &y = items.at(b);
        return x.created_at != y.created_at ? x.created_at < y.created_at : x.uuid < y.uuid;
    });
    return order;
}

void shareOut(const OrderContent &content, Spread &spread)
{
    qint64 shared = 0;
    for (qsizetype i = 0; i < content.items.size(); ++i) {
        if (live(content.items.at(i))) {
            spread.share[i] = lineShare(spread, spread.amount.at(i));
            shared += spread.share.at(i);
        }
    }
    qint64 rest = target(spread, content.items.size()) - shared;
    for (qsizetype i : settlementOrder(content.items)) {
        if (rest == 0)
            break;
        if (rest > 0 && spread.share.at(i) < spread.amount.at(i)) {
            ++spread.share[i];
            --rest;
        } else if (rest < 0 && spread.share.at(i) > 0) {
            --spread.share[i];
            ++rest;
        }
    }
}

void spreadOverModifiers(OrderContent &content, const Spread &spread, const ReceiptItem &item, qint64 amount)
{
    const qint64 modifiers = spread.modifiers.value(item.uuid);
    const float part = spread.percentRule() ? float(percentOf(spread.rule.percent / 100.0, modifiers))
                                            : float(modifiers) / float(amount) * float(spread.rule.sum);
    for (ReceiptItemRecipeChange &change : content.recipe_changes) {
        if (change.is_removed || change.receipt_item_uuid != item.uuid)
            continue;
        if (spread.receiptRule()) {
            const float ratio = modifiers ? float(change.total + change.discount_receipt_amount) / float(modifiers) : 0;
            const int share = int(std::trunc(part * ratio));
            change.setTotal(change.total - share + change.discount_receipt_amount);
            change.setDiscountReceiptAmount(share);
        } else {
            const float ratio = modifiers ? float(change.discount_amount + change.total + change.discount_receipt_amount)
                                                / float(modifiers)
                                          : 0;
            const int share = int(std::trunc(part * ratio));
            change.setTotal(change.total - share + change.discount_amount);
            change.setDiscountAmount(share);
        }
        change.setPrice(change.quantity != 0 ? int(std::trunc(change.total / change.quantity)) : 0);
    }
}

// Caps the share, books it on the line and recomputes the line's amounts.
void applyToLine(OrderContent &content, const Spread &spread, qsizetype i, qint64 now)
{
    ReceiptItem &item = content.items[i];
    const qint64 amount = spread.amount.at(i);
    qint64 share = spread.share.at(i);
    const qint64 otherDiscount = spread.receiptRule() ? item.discount_amount : item.discount_receipt;
    const qint64 cap = percentOf(MaxDiscountPercent, spread.receiptRule() ? amount + item.discount_amount : amount);
    if (otherDiscount + share > cap)
        share = std::max<qint64>(cap - otherDiscount, 0);
    if (item.min_price > 0) {
        const qint64 floor = qint64(std::trunc(item.min_price * item.quantity));
        if (amount - share < floor)
            share = std::max<qint64>(amount - floor, 0);
    }
    qint64 lineTotal = std::max<qint64>(amount - share, 0);
    if (spread.receiptRule()) {
        item.setDiscountReceipt(int(share));
    } else {
        item.setDiscountAmount(int(share));
        item.setDiscountBasePercent(spread.percentRule() ? spread.rule.percent : 0);
        item.setDiscountBaseSum(spread.percentRule() ? 0 : int(share));
        if (lineTotal == 0 && spread.rule.type == QLatin1String("n_plus_one"))
            lineTotal = 100;
    }
    item.setPrice(item.quantity != 0 ? int(std::trunc(lineTotal / item.quantity)) : 0);
    item.setTotal(int(lineTotal));
    if (item.is_recipe_change && spread.modifiers.value(item.uuid) != 0)
        spreadOverModifiers(content, spread, item, amount);
    item.setUpdatedAt(now);
}

void totalReceipts(OrderContent &content, const DiscountRule &rule)
{
    const bool percentRule = rule.calc_type == QLatin1String("percent");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (Receipt &receipt : content.receipts) {
        int sum = 0;
        for (const ReceiptItem &item : std::as_const(content.items)) {
            if (live(item) && item.receipt_uuid == receipt.uuid)
                sum += item.discount_receipt;
        }
        receipt.setDiscountAmount(sum);
        receipt.setDiscountBasePercent(percentRule ? rule.percent : 0);
        receipt.setDiscountBaseSum(percentRule ? 0 : sum);
        receipt.setUpdatedAt(now);
    }
    int sum = 0;
    for (const Receipt &receipt : std::as_const(content.receipts)) {
        if (receipt.order_uuid == content.order.uuid && receipt.deleted_at == 0)
            sum += receipt.discount_amount;
    }
    content.order.setDiscountBasePercent(percentRule ? rule.percent : 0);
    content.order.setDiscountBaseSum(percentRule ? 0 : sum);
    content.order.setUpdatedAt(QDateTime::currentSecsSinceEpoch());
}

} // namespace

MathCoreService::MathCoreService(AppEnv *env, LogicService *logic, QObject *parent)
    : IService(parent), m_env(env), m_logic(logic)
{
}

OrderContent MathCoreService::calculateReceipt(const OrderCalculation &calculation) const
{
    OrderContent content = calculation.content;
    const qsizetype lines = content.items.size();
    Spread spread{calculation.rule, QList<qint64>(lines, 0), QList<qint64>(lines, 0), {}, 0};
    measureLines(content, spread);
    if (spread.total == 0)
        return content;
    shareOut(content, spread);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (qsizetype i = 0; i < lines; ++i) {
        if (live(content.items.at(i)))
            applyToLine(content, spread, i, now);
    }
    if (spread.receiptRule())
        totalReceipts(content, calculation.rule);
    return content;
}
