/*
 * Names the receipt table and defines two different ways to compare receipts: sameContent looks at
 * the fields and ignores the update time, while operator== looks only at the identity and the
 * update time.
 */
#include "receipt.h"

#include "entities/membercompare.h"

QString Receipt::tableName() const { return QStringLiteral("receipt"); }

bool Receipt::sameContent(const Receipt &other) const
{
    // Every field but updated_at (and the change mask): the uuid, the creation time and each property, member by
    // member.
    return MemberCompare::alike<&Receipt::uuid, &Receipt::id, &Receipt::legal_entity_uuid, &Receipt::taxation,
                                &Receipt::shift_uuid, &Receipt::order_uuid, &Receipt::return_uuid,
                                &Receipt::total_amount, &Receipt::reset_amount, &Receipt::discount_base_sum,
                                &Receipt::discount_base_percent, &Receipt::discount_amount, &Receipt::discount_id,
                                &Receipt::type, &Receipt::is_paid, &Receipt::is_fiscal, &Receipt::is_printed,
                                &Receipt::waiting_correction, &Receipt::created_by, &Receipt::created_at,
                                &Receipt::closed_at, &Receipt::deleted_at>(*this, other);
}

bool Receipt::operator==(const Receipt &other) const
{
    // Two copies with the same uuid and update time are equal even if one has a total_amount of
    // 100 and the other 200; use sameContent to detect such a difference.
    return uuid == other.uuid && updated_at == other.updated_at;
}
