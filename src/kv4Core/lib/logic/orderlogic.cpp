#include "orderlogic.h"

#include "logic/querypattern.h"

QFuture<Order> OrderLogic::order() const
{
    return QueryPattern::single<Order>(QStringLiteral("SELECT * from `order` WHERE uuid = ?"), {m_uuid});
}
