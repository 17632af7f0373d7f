#pragma once

#include <QFuture>

class Discount;

// Read questions about one discount, by its id.
class DiscountLogic
{
public:
    explicit DiscountLogic(int id) : m_id(id) {}

    int id() const { return m_id; }

    // The stored discount, or a default one (id 0) when none is stored.
    QFuture<Discount> discount() const;

private:
    int m_id = 0;
};
