#include "order.h"

#include "entities/membercompare.h"

QString Order::tableName() const { return QStringLiteral("order"); }

bool Order::sameContent(const Order &other) const
{
    // Every field but updated_at (and the change mask): the uuid, the creation time and each property, member by
    // member.
    return MemberCompare::alike<&Order::uuid, &Order::created_at, &Order::id, &Order::table_uuid, &Order::shift_uuid,
                                &Order::client_uuid, &Order::number, &Order::closed_at, &Order::deleted_at,
                                &Order::created_by, &Order::discount_id, &Order::discount_base_sum,
                                &Order::discount_base_percent, &Order::comment, &Order::number_guests,
                                &Order::is_paid, &Order::is_closed, &Order::is_shipped, &Order::is_delivery,
                                &Order::is_printed_predcheck, &Order::status, &Order::source, &Order::source_type,
                                &Order::discount_typed_sum, &Order::discount_rule_at>(*this, other);
}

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
