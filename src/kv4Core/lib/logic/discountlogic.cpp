#include "discountlogic.h"

#include "entities/discount.h"
#include "logic/querypattern.h"

QFuture<Discount> DiscountLogic::discount() const
{
    return QueryPattern::single<Discount>(fillSql(QStringLiteral("SELECT * FROM discount WHERE id = '%1'"), {m_id}));
}

QFuture<QMap<int, Discount>> DiscountLogic::discountsPromo() const
{
    return AsyncSQLQuery::run([] {
        QMap<int, Discount> byId;
        const QList<Discount> discounts =
            QueryPattern::list<Discount>(
                QStringLiteral(" SELECT * FROM 'discount' WHERE type = 'n_plus_one'  AND deleted_at IS NULL"), {})
                .result();
        for (const Discount &discount : discounts)
            byId.insert(discount.id, discount);
        return byId;
    });
}
