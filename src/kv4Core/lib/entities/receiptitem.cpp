/*
 * Names the receipt_item table and compares two items field by field. The comparison takes its
 * fields as member pointers in a template argument list, so a renamed or removed member stops the
 * build, while a newly added one is simply not compared until it is put in the list.
 */
#include "receiptitem.h"

#include "entities/membercompare.h"

QString ReceiptItem::tableName() const { return QStringLiteral("receipt_item"); }

// Leaving out the update time lets two copies saved at different times count as the same. Since
// discount_uuid is also left out, items that differ only in it are reported as the same. The
// inherited uuid and created_at do count, so two separate items with equal prices and quantities
// are still different.
bool ReceiptItem::sameContent(const ReceiptItem &other) const
{
    // Every field but discount_uuid and updated_at (and the change mask): the uuid, the creation time and each
    // property, member by member.
    return MemberCompare::alike<&ReceiptItem::uuid, &ReceiptItem::created_at, &ReceiptItem::id,
                                &ReceiptItem::receipt_uuid, &ReceiptItem::menu_id, &ReceiptItem::nomenclature_uuid,
                                &ReceiptItem::menu_price, &ReceiptItem::price, &ReceiptItem::min_price,
                                &ReceiptItem::discount_id, &ReceiptItem::discount_amount,
                                &ReceiptItem::discount_receipt, &ReceiptItem::quantity, &ReceiptItem::expense_bonus,
                                &ReceiptItem::total, &ReceiptItem::replenishment_bonus, &ReceiptItem::created_by,
                                &ReceiptItem::discount_base_sum, &ReceiptItem::discount_base_percent,
                                &ReceiptItem::in_work, &ReceiptItem::is_recipe_change, &ReceiptItem::recipe_id,
                                &ReceiptItem::recipe_price, &ReceiptItem::discount_parent_receipt_item_uuid,
                                &ReceiptItem::status, &ReceiptItem::return_uuid, &ReceiptItem::markcode,
                                &ReceiptItem::rr_status, &ReceiptItem::rr_description, &ReceiptItem::lmchz_status,
                                &ReceiptItem::lmchz_description, &ReceiptItem::oism_status,
                                &ReceiptItem::oism_description, &ReceiptItem::egais_status,
                                &ReceiptItem::egais_description, &ReceiptItem::tspiot_status,
                                &ReceiptItem::tspiot_description, &ReceiptItem::comment,
                                &ReceiptItem::warehouse_writeoff_reason_uuid, &ReceiptItem::is_writeoff,
                                &ReceiptItem::deleted_at, &ReceiptItem::max_discount_percent,
                                &ReceiptItem::reward_calc_type, &ReceiptItem::reward_value>(*this, other);
}
