#include "discountdistribution.h"

#include "logic/moneyarithmetic.h"
#include "services/mathcore/linepricing.h"
#include "shared/textexception.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr qint64 RewardPrice = 100; // one unit of currency, in minor units

bool live(const ReceiptItem &item)
{
    return item.deleted_at == 0;
}

[[noreturn]] void refuseOverflow()
{
    throw TextException(QCoreApplication::translate("MathCoreService", "Невозможно рассчитать чек"),
                        QCoreApplication::translate("MathCoreService", "Сумма превышает допустимый предел"));
}

qint64 checkedSum(qint64 total, qint64 amount)
{
    if (!addAmount(&total, amount))
        refuseOverflow();
    return total;
}

// What a line has to do with the rule being spread.
enum class Part : char {
    Out,    // left as it is: a deleted line, or one of a receipt that is not live
    Zero,   // takes no share, its amounts recomputed: a reward under a receipt rule
    Shared, // takes its share
};

// One call's working values, by line position.
struct Spread
{
    const DiscountRule &rule;
    QList<Part> part;
    QList<qint64> amount;             // A: what the line costs before this discount
    QList<qint64> share;              // D: the line's part of the discount
    QList<qint64> modifiers;          // C: the modifier total
    QHash<QString, QList<qsizetype>> changesOf; // positions of the recipe changes, by line uuid
    qint64 total = 0;                 // S

    bool percentRule() const { return rule.calc_type == QLatin1String("percent"); }
    bool rewardRule() const { return !receiptRule() && rule.type == QLatin1String("n_plus_one"); }
    bool shared(qsizetype i) const { return part.at(i) == Part::Shared; }
    bool inRule(qsizetype i) const { return part.at(i) != Part::Out; }
    bool receiptRule() const { return rule.is_receipt == 1; }
    double percent() const { return rule.percent / 100.0; }
    // The positions of the line's recipe changes, without copying the list.
    const QList<qsizetype> &changesOfLine(const QString &uuid) const
    {
        static const QList<qsizetype> none;
        const auto it = changesOf.constFind(uuid);
        return it == changesOf.cend() ? none : *it;
    }
};

qint64 modifierTotal(const OrderContent &content, const Spread &spread, const ReceiptItem &item)
{
    qint64 sum = 0;
    for (qsizetype i : spread.changesOfLine(item.uuid)) {
        const ReceiptItemRecipeChange &change = content.recipe_changes.at(i);
        if (change.deleted_at == 0)
            sum = checkedSum(sum, qint64(change.total) + change.discount_amount + change.discount_receipt_amount);
    }
    return sum;
}

QSet<QString> liveReceipts(const OrderContent &content)
{
    QSet<QString> uuids;
    for (const Receipt &receipt : content.receipts)
        if (receipt.deleted_at == 0)
            uuids << receipt.uuid;
    return uuids;
}

// A receipt rule is the order's: it reaches the lines of the order's live
// receipts only (a line whose receipt is gone, as a peer's partial journal can
// leave it, takes nothing of it), and never a reward, which keeps its one unit.
Part partOf(const Spread &spread, const ReceiptItem &item, const QSet<QString> &receipts)
{
    if (!live(item))
        return Part::Out;
    if (!spread.receiptRule())
        return Part::Shared;
    if (!receipts.contains(item.receipt_uuid))
        return Part::Out;
    return LinePricing::isReward(item) ? Part::Zero : Part::Shared;
}

void measureLines(const OrderContent &content, Spread &spread)
{
    spread.changesOf.reserve(content.recipe_changes.size());
    for (qsizetype i = 0; i < content.recipe_changes.size(); ++i)
        spread.changesOf[content.recipe_changes.at(i).receipt_item_uuid] << i;
    const QSet<QString> receipts = spread.receiptRule() ? liveReceipts(content) : QSet<QString>();
    for (qsizetype i = 0; i < content.items.size(); ++i) {
        const ReceiptItem &item = content.items.at(i);
        spread.part[i] = partOf(spread, item, receipts);
        if (!spread.inRule(i))
            continue;
        const qint64 modifiers = item.is_recipe_change ? modifierTotal(content, spread, item) : 0;
        spread.modifiers[i] = modifiers;
        qint64 amount = truncOfProduct(qint64(item.menu_price) + item.recipe_price, item.quantity);
        if (spread.receiptRule())
            amount -= item.discount_amount;
        amount = checkedSum(amount, modifiers);
        // A line of a negative amount (a negative quantity) takes no part and
        // its total is never negative.
        amount = std::max<qint64>(amount, 0);
        // The line's total is stored in an int field.
        if (!fitsInt(amount))
            refuseOverflow();
        spread.amount[i] = amount;
        if (spread.shared(i))
            spread.total = checkedSum(spread.total, amount);
    }
}

qint64 lineShare(const Spread &spread, qint64 amount)
{
    if (spread.percentRule())
        return percentOf(spread.percent(), amount);
    if (!spread.receiptRule())
        return spread.rule.sum;
    return truncShare(spread.rule.sum, amount, spread.total);
}

qint64 target(const Spread &spread, qsizetype lines)
{
    if (spread.percentRule())
        return percentOf(spread.percent(), spread.total);
    return spread.receiptRule() ? spread.rule.sum : qint64(spread.rule.sum) * lines;
}

// A live line's place in the settlement: its creation time beside its position,
// so that sorting reads the lines themselves only for ties.
struct SettlementKey
{
    qint64 created_at = 0;
    qsizetype at = 0;
};

// The positions of the lines that take a share, oldest line first (ties by uuid).
std::vector<SettlementKey> settlementOrder(const QList<ReceiptItem> &items, const Spread &spread)
{
    std::vector<SettlementKey> order;
    order.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (spread.shared(i))
            order.push_back({items.at(i).created_at, i});
    }
    std::stable_sort(order.begin(), order.end(), [&items](const SettlementKey &a, const SettlementKey &b) {
        return a.created_at != b.created_at ? a.created_at < b.created_at : items.at(a.at).uuid < items.at(b.at).uuid;
    });
    return order;
}

void shareOut(const OrderContent &content, Spread &spread)
{
    qint64 shared = 0;
    for (qsizetype i = 0; i < content.items.size(); ++i) {
        if (spread.shared(i)) {
            spread.share[i] = lineShare(spread, spread.amount.at(i));
            shared += spread.share.at(i);
        }
    }
    const std::vector<SettlementKey> order = settlementOrder(content.items, spread);
    // A fixed sum for each line counts the live lines only: a deleted line takes no share.
    qint64 rest = target(spread, qsizetype(order.size())) - shared;
    for (const SettlementKey &key : order) {
        const qsizetype i = key.at;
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

// The line's settled share over its live, kept recipe changes: each row takes
// its part of the share in proportion to what it adds to the line's amount,
// never more than it holds, and the rows together never more than the share.
// So the position's limit and the lowest price that cut the share cut the
// rows too, and no row's total goes below 0.
void spreadOverModifiers(OrderContent &content, const Spread &spread, const ReceiptItem &item, qint64 amount,
                         qint64 share)
{
    qint64 left = std::clamp<qint64>(share, 0, amount);
    for (qsizetype i : spread.changesOfLine(item.uuid)) {
        ReceiptItemRecipeChange &change = content.recipe_changes[i];
        if (change.is_removed || change.deleted_at != 0)
            continue;
        // What the row adds to the line's amount, and what it holds of it now.
        const qint64 before = spread.receiptRule() ? change.discount_receipt_amount : change.discount_amount;
        const qint64 inLine = spread.receiptRule()
                                  ? qint64(change.total) + change.discount_receipt_amount
                                  : qint64(change.discount_amount) + change.total + change.discount_receipt_amount;
        const qint64 held = std::max<qint64>(qint64(change.total) + before, 0);
        const qint64 part = std::clamp<qint64>(truncShare(share, inLine, amount), 0, std::min(held, left));
        left -= part;
        change.setTotal(clampedToInt(qint64(change.total) + before - part));
        if (spread.receiptRule())
            change.setDiscountReceiptAmount(clampedToInt(part));
        else
            change.setDiscountAmount(clampedToInt(part));
        change.setPrice(clampedToInt(truncOfQuotient(change.total, change.quantity)));
    }
}

// Caps the share, books it on the line and recomputes the line's amounts.
void applyToLine(OrderContent &content, const Spread &spread, qsizetype i, qint64 now)
{
    ReceiptItem &item = content.items[i];
    const double limit = LinePricing::limit(item);
    const qint64 amount = spread.amount.at(i);
    qint64 share = spread.share.at(i);
    const qint64 otherDiscount = spread.receiptRule() ? item.discount_amount : item.discount_receipt;
    const qint64 cap = percentOf(limit, spread.receiptRule() ? amount + item.discount_amount : amount);
    if (otherDiscount + share > cap)
        share = std::max<qint64>(cap - otherDiscount, 0);
    if (item.min_price > 0) {
        const qint64 floor = truncOfProduct(item.min_price, item.quantity);
        if (amount - share < floor)
            share = std::max<qint64>(amount - floor, 0);
    }
    // A reward of an n-plus-one promotion costs one unit of currency, not
    // nothing, and never more than the position itself: its discount is what
    // lies above that unit, so the line's amount stays its total plus its discounts.
    if (spread.rewardRule())
        share = std::min(share, amount - std::min<qint64>(RewardPrice, amount));
    const qint64 lineTotal = std::max<qint64>(amount - share, 0);
    if (spread.receiptRule()) {
        item.setDiscountReceipt(clampedToInt(share));
    } else {
        item.setDiscountAmount(clampedToInt(share));
        item.setDiscountBasePercent(spread.percentRule() ? spread.rule.percent : 0);
        item.setDiscountBaseSum(spread.percentRule() ? 0 : clampedToInt(share));
    }
    // A line without a quantity has no unit price.
    item.setPrice(clampedToInt(truncOfQuotient(lineTotal, item.quantity)));
    item.setTotal(clampedToInt(lineTotal));
    if (item.is_recipe_change && spread.modifiers.at(i) != 0)
        spreadOverModifiers(content, spread, item, amount, share);
    item.setUpdatedAt(now);
}

void totalReceipts(OrderContent &content, const DiscountRule &rule)
{
    const bool percentRule = rule.calc_type == QLatin1String("percent");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (Receipt &receipt : content.receipts) {
        // A removed receipt holds no share and no rule: revived, it takes the order's rule then.
        if (receipt.deleted_at != 0) {
            receipt.setDiscountAmount(0);
            receipt.setDiscountBasePercent(0);
            receipt.setDiscountBaseSum(0);
            receipt.setUpdatedAt(now);
            continue;
        }
        qint64 sum = 0;
        for (const ReceiptItem &item : std::as_const(content.items)) {
            if (live(item) && item.receipt_uuid == receipt.uuid)
                sum = checkedSum(sum, item.discount_receipt);
        }
        if (!fitsInt(sum))
            refuseOverflow();
        receipt.setDiscountAmount(int(sum));
        receipt.setDiscountBasePercent(percentRule ? rule.percent : 0);
        receipt.setDiscountBaseSum(percentRule ? 0 : int(sum));
        receipt.setUpdatedAt(now);
    }
    qint64 sum = 0;
    for (const Receipt &receipt : std::as_const(content.receipts)) {
        if (receipt.order_uuid == content.order.uuid && receipt.deleted_at == 0)
            sum = checkedSum(sum, receipt.discount_amount);
    }
    if (!fitsInt(sum))
        refuseOverflow();
    content.order.setDiscountBasePercent(percentRule ? rule.percent : 0);
    content.order.setDiscountBaseSum(percentRule ? 0 : int(sum));
    content.order.setUpdatedAt(now);
}

} // namespace

OrderContent distributeDiscount(OrderContent content, const DiscountRule &rule)
{
    const qsizetype lines = content.items.size();
    Spread spread{rule, QList<Part>(lines, Part::Out), QList<qint64>(lines, 0), QList<qint64>(lines, 0),
                  QList<qint64>(lines, 0), {}, 0};
    measureLines(content, spread);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (spread.total == 0) {
        // Nothing to spread: only a line still holding a share of this kind
        // (its amount gone since) gives it back; the rest stays untouched.
        bool changed = false;
        for (qsizetype i = 0; i < lines; ++i) {
            const ReceiptItem &item = content.items.at(i);
            if (spread.inRule(i) && (spread.receiptRule() ? item.discount_receipt : item.discount_amount) != 0) {
                applyToLine(content, spread, i, now);
                changed = true;
            }
        }
        // So does a receipt still holding a discount its lines no longer hold.
        for (const Receipt &receipt : std::as_const(content.receipts))
            changed = changed || receipt.discount_amount != 0;
        if (changed && spread.receiptRule())
            totalReceipts(content, rule);
        return content;
    }
    shareOut(content, spread);
    for (qsizetype i = 0; i < lines; ++i) {
        if (spread.inRule(i))
            applyToLine(content, spread, i, now);
    }
    if (spread.receiptRule())
        totalReceipts(content, rule);
    return content;
}
