#include "discountlogic.h"

#include "entities/discount.h"
#include "logic/querypattern.h"

QFuture<Discount> DiscountLogic::discount() const
{
    return QueryPattern::single<Discount>(fillSql(QStringLiteral("SELECT * FROM discount WHERE id = '%1'"), {m_id}));
}
