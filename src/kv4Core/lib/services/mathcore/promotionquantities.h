#pragma once

#include <QMap>
#include <QMultiMap>
#include <QPair>
#include <QList>
#include <QString>

class Discount;
class ReceiptItem;

// By promotion discount id: first = the quantity bought toward it, second = the
// quantity of its reward lines.
using PromotionQuantities = QMap<int, QPair<double, double>>;

// What decides whether an order's client is due one more reward.
struct PromotionState
{
    PromotionQuantities quantities; // of the order's unpaid lines
    QMap<int, double> remains;      // the client's stored remainders, by discount id
};

// Which units of `items` count toward which promotion and which are rewards.
// `promotions`: the live "n_plus_one" discounts by id; `positions`: the
// promotion each "menu id-recipe id" key counts toward (recipe 0: any).
PromotionQuantities promotionQuantities(const QList<ReceiptItem> &items, const QMap<int, Discount> &promotions,
                                        const QMultiMap<QString, int> &positions);

// Whether the units bought in the order plus those left from earlier visits
// cover one more reward of promotion `discountId` with `n` units per reward.
bool isPromotionDue(int discountId, double n, const PromotionState &state);
