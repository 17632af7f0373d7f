#pragma once

#include <QFuture>

class DiscountStep;

// Read questions about discount steps. A missing row gives a default step
// (id 0); a failing statement leaves its DBException in the future.
class DiscountStepLogic
{
public:
    explicit DiscountStepLogic(int id) : m_id(id) {}

    int id() const { return m_id; }

    // The stored step with the held id (removed ones too), or a default one.
    QFuture<DiscountStep> discountStep() const;
    // The step of the discount with the highest threshold below `amount`; a
    // default one (id 0) when none is below it. The held id plays no part.
    QFuture<DiscountStep> discountStepByAmount(int discountId, qint64 amount) const;

private:
    int m_id = 0;
};
