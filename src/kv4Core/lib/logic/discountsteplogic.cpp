#include "discountsteplogic.h"

#include "entities/discountstep.h"
#include "logic/querypattern.h"

QFuture<DiscountStep> DiscountStepLogic::discountStep() const
{
    return QueryPattern::single<DiscountStep>(
        fillSql(QStringLiteral("SELECT * FROM discount_step WHERE id = '%1'"), {m_id}));
}

QFuture<DiscountStep> DiscountStepLogic::discountStepByAmount(int discountId, qint64 amount) const
{
    return QueryPattern::single<DiscountStep>(
        fillSql(QStringLiteral(" SELECT * FROM discount_step  WHERE discount_id = %1 AND up_amount < %2 ORDER BY "
                               "up_amount DESC  LIMIT 1;"),
                {discountId, amount}));
}
