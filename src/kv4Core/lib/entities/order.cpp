#include "order.h"

#include "entities/entitycompare.h"

QString Order::tableName() const { return QStringLiteral("order"); }

bool Order::sameContent(const Order &other) const { return EntityCompare::sameContent(*this, other); }

bool Order::operator==(const Order &other) const
{
    return updated_at == other.updated_at && sameContent(other);
}

int Order::standingTypedSum() const
{
    if (discount_base_percent != 0 || discount_typed_sum < discount_base_sum)
        return 0;
    return discount_typed_sum;
}
