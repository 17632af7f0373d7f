/*
 * Names the table of a receipt item's recipe change and decides whether two copies carry the same
 * content, whatever time each was last updated.
 */
#include "receiptitemrecipechange.h"

#include "entities/membercompare.h"

QString ReceiptItemRecipeChange::tableName() const { return QStringLiteral("receipt_item_recipe_change"); }

// The list is kept by hand, so a member added to the class is compared only once its pointer is
// added here too. Copies that differ only in updated_at, say 100 and 200, are the same; a
// deleted_at of 0 against 100 makes them differ.
bool ReceiptItemRecipeChange::sameContent(const ReceiptItemRecipeChange &other) const
{
    // Every field but updated_at (and the change mask): the uuid, the creation time and each property, member by
    // member.
    return MemberCompare::alike<&ReceiptItemRecipeChange::uuid, &ReceiptItemRecipeChange::id,
                                &ReceiptItemRecipeChange::receipt_item_uuid, &ReceiptItemRecipeChange::base_price,
                                &ReceiptItemRecipeChange::price, &ReceiptItemRecipeChange::discount_amount,
                                &ReceiptItemRecipeChange::total, &ReceiptItemRecipeChange::recipe_change_to_id,
                                &ReceiptItemRecipeChange::discount_receipt_amount,
                                &ReceiptItemRecipeChange::step_quantity, &ReceiptItemRecipeChange::quantity,
                                &ReceiptItemRecipeChange::is_removed,
                                &ReceiptItemRecipeChange::removed_nomenclature_uuid,
                                &ReceiptItemRecipeChange::removed_nomenclature_recipe_uuid,
                                &ReceiptItemRecipeChange::created_at,
                                &ReceiptItemRecipeChange::deleted_at>(*this, other);
}
