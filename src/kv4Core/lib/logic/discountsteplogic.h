#pragma once

#include <QFuture>

class DiscountStep;

// Read questions about one discount step, by its id.
class DiscountStepLogic
{
public:
    explicit DiscountStepLogic(int id) : m_id(id) {}

    int id() const { return m_id; }

    // The step of the discount with the highest threshold below `amount`; a
    // default one (id 0) when none is below it. The held id plays no part.
    QFuture<DiscountStep> discountStepByAmount(int discountId, int amount) const;

private:
    int m_id = 0;
};
