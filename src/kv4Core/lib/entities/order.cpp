#include "order.h"

#include "entities/entitycompare.h"

QString Order::tableName() const { return QStringLiteral("order"); }

bool Order::sameContent(const Order &other) const { return EntityCompare::sameContent(*this, other); }

bool Order::operator==(const Order &other) const
{
    return updated_at == other.updated_at && sameContent(other);
}
