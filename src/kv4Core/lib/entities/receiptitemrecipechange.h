/*
 * Holds a recipe change on a receipt item as plain public members, each also exposed as a Qt
 * property of the same name so that it can be reached through the meta-object. The setters write
 * the member and then call markChanged with the property's name. Writing a member directly, or
 * through its property, skips that call. Two copies can be compared by content, apart from their
 * update times.
 */
#pragma once

#include "entities/syncentityv2.h"

// One recipe change applied to a receipt item: the chosen option with its prices, quantities and
// discount shares, or the ingredient it removes. It keeps its own creation and update times.
class ReceiptItemRecipeChange : public SyncEntityV2Of<ReceiptItemRecipeChange>
{
    // MEMBER ties a property straight to the field, with no setter in between. STORED false only
    // sets the flag that QMetaProperty::isStored reports; the field itself is an ordinary one.
    // Here the flag is on the five price and amount fields and not on the quantities.
    Q_GADGET
    Q_PROPERTY(int id MEMBER id)
    Q_PROPERTY(QString receipt_item_uuid MEMBER receipt_item_uuid)
    Q_PROPERTY(int base_price MEMBER base_price STORED false)
    Q_PROPERTY(int price MEMBER price STORED false)
    Q_PROPERTY(int discount_amount MEMBER discount_amount STORED false)
    Q_PROPERTY(int total MEMBER total STORED false)
    Q_PROPERTY(int recipe_change_to_id MEMBER recipe_change_to_id)
    Q_PROPERTY(int discount_receipt_amount MEMBER discount_receipt_amount STORED false)
    Q_PROPERTY(double step_quantity MEMBER step_quantity)
    Q_PROPERTY(double quantity MEMBER quantity)
    Q_PROPERTY(bool is_removed MEMBER is_removed)
    Q_PROPERTY(QString removed_nomenclature_uuid MEMBER removed_nomenclature_uuid)
    Q_PROPERTY(QString removed_nomenclature_recipe_uuid MEMBER removed_nomenclature_recipe_uuid)
    Q_PROPERTY(qlonglong created_at MEMBER created_at)
    Q_PROPERTY(qlonglong updated_at MEMBER updated_at)
    Q_PROPERTY(qlonglong deleted_at MEMBER deleted_at)
public:
    int id = 0;
    QString receipt_item_uuid;
    int base_price = 0;
    int price = 0;
    int discount_amount = 0;
    int total = 0;
    int recipe_change_to_id = 0;
    int discount_receipt_amount = 0;
    double step_quantity = 0;
    double quantity = 0;
    // No setter ties this flag to the two removed_ fields below, so whoever sets one has to set
    // the others.
    bool is_removed = false;
    QString removed_nomenclature_uuid;
    QString removed_nomenclature_recipe_uuid;
    // Declared in this class, so naming created_at or updated_at on this type reaches these fields
    // and not any of the same name in a base class.
    qlonglong created_at = 0;
    qlonglong updated_at = 0;
    qlonglong deleted_at = 0;

    QString tableName() const override;

    // Every field but its own updated_at and the change mask.
    bool sameContent(const ReceiptItemRecipeChange &other) const;

    // No setter compares the old value with the new one, so setting an equal value still calls
    // markChanged. The text passed has to stay the same as the property's name; the compiler does
    // not check it.
    void setId(int value) { id = value; markChanged("id"); }
    void setReceiptItemUuid(const QString &value) { receipt_item_uuid = value; markChanged("receipt_item_uuid"); }
    void setBasePrice(int value) { base_price = value; markChanged("base_price"); }
    void setPrice(int value) { price = value; markChanged("price"); }
    void setDiscountAmount(int value) { discount_amount = value; markChanged("discount_amount"); }
    void setTotal(int value) { total = value; markChanged("total"); }
    void setRecipeChangeToId(int value) { recipe_change_to_id = value; markChanged("recipe_change_to_id"); }
    void setDiscountReceiptAmount(int value) { discount_receipt_amount = value; markChanged("discount_receipt_amount"); }
    void setStepQuantity(double value) { step_quantity = value; markChanged("step_quantity"); }
    void setQuantity(double value) { quantity = value; markChanged("quantity"); }
    void setIsRemoved(bool value) { is_removed = value; markChanged("is_removed"); }
    void setRemovedNomenclatureUuid(const QString &value) { removed_nomenclature_uuid = value; markChanged("removed_nomenclature_uuid"); }
    void setRemovedNomenclatureRecipeUuid(const QString &value) { removed_nomenclature_recipe_uuid = value; markChanged("removed_nomenclature_recipe_uuid"); }
    void setCreatedAt(qlonglong value) { created_at = value; markChanged("created_at"); }
    void setUpdatedAt(qlonglong value) { updated_at = value; markChanged("updated_at"); }
    void setDeletedAt(qlonglong value) { deleted_at = value; markChanged("deleted_at"); }
};
