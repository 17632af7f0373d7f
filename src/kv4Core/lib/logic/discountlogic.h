#pragma once

#include <QFuture>
#include <QMap>

class Discount;

// Read questions about discounts: one by its id, and the live promotion
// discounts. A missing row gives a default discount (id 0); a failing
// statement leaves its DBException in the future.
class DiscountLogic
{
public:
    explicit DiscountLogic(int id) : m_id(id) {}

    int id() const { return m_id; }

    // The stored discount (removed ones too), or a default one (id 0) when none is stored.
    QFuture<Discount> discount() const;
    // Every live discount of type "n_plus_one", by id; the held id plays no part.
    QFuture<QMap<int, Discount>> discountsPromo() const;

private:
    int m_id = 0;
};
