#include "promotionquantities.h"

#include "entities/discount.h"
#include "entities/receiptitem.h"

#include <QSet>

namespace {

bool activePromotion(const QMap<int, Discount> &promotions, int id)
{
    const auto found = promotions.constFind(id);
    return found != promotions.constEnd() && found->is_active;
}

QSet<int> toAllPromotions(const QMap<int, Discount> &promotions)
{
    QSet<int> ids;
    for (const Discount &discount : promotions) {
        if (discount.is_active && discount.is_to_all)
            ids.insert(discount.id);
    }
    return ids;
}

} // namespace

PromotionQuantities promotionQuantities(const QList<ReceiptItem> &items, const QMap<int, Discount> &promotions,
                                        const QMultiMap<QString, int> &positions)
{
    const QSet<int> toAll = toAllPromotions(promotions);
    PromotionQuantities result;
    for (const ReceiptItem &item : items) {
        const int reward = item.discount_id;
        if (activePromotion(promotions, reward))
            result[reward].second += item.quantity;
        QSet<int> counted = toAll;
        const QString key = QStringLiteral("%1-%2").arg(item.menu_id).arg(item.recipe_id);
        for (auto it = positions.constFind(key); it != positions.constEnd() && it.key() == key; ++it) {
            if (activePromotion(promotions, it.value()))
                counted.insert(it.value());
        }
        // A reward line does not count as a purchase toward its own promotion.
        counted.remove(reward);
        for (int id : std::as_const(counted))
            result[id].first += item.quantity;
    }
    return result;
}

bool isPromotionDue(int discountId, double n, const PromotionState &state)
{
    if (!(n > 0))
        return false;
    const QPair<double, double> counts = state.quantities.value(discountId, {0, 0});
    const double remain = state.remains.value(discountId, 0);
    return counts.first + remain >= (counts.second + 1) * n;
}
