#include "orderstatuslogic.h"

#include "entities/orderstatus.h"
#include "logic/querypattern.h"

QFuture<QString> OrderStatusLogic::firstActive() const
{
    return QueryPattern::textColumn(
        {QStringLiteral("SELECT name FROM 'order_status' WHERE is_active = 1 ORDER BY id ASC LIMIT 1"), {}},
        QStringLiteral("name"), QStringLiteral("created"));
}

QFuture<OrderStatus> OrderStatusLogic::orderStatus() const
{
    return QueryPattern::single<OrderStatus>(
        fillSql(QStringLiteral("SELECT * from `order_status` WHERE name = '%1'"), {m_name}));
}
