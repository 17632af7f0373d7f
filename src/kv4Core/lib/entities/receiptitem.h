/*
 * Holds one receipt line as public fields, with a Qt property and a setter for each one declared
 * here; uuid, created_at and updated_at are inherited. The setters store the value and report the
 * field's name to markChanged, without recomputing prices or totals. setDiscountId is the
 * exception: it can also clear the reward fields, so the order of calls matters when a reward is
 * set up. A new field needs its property, member and setter, and a place in the list in
 * sameContent if a change in it should count as a difference.
 */
#pragma once

#include "entities/syncentityv2.h"

// One item of a receipt: the menu item sold, prices, quantity, discounts and bonuses, its kitchen
// status, marking-code checks and comment. sameContent compares every field but discount_uuid,
// updated_at and the change mask.
class ReceiptItem : public SyncEntityV2Of<ReceiptItem>
{
    // Gives this value type a meta-object, so the properties can be walked by name. Writing
    // through a MEMBER property assigns the field directly; for discount_id this means that
    // neither the mark nor the clearing of the reward in setDiscountId happens.
    Q_GADGET
    Q_PROPERTY(int id MEMBER id)
    Q_PROPERTY(QString receipt_uuid MEMBER receipt_uuid)
    Q_PROPERTY(int menu_id MEMBER menu_id)
    Q_PROPERTY(QString nomenclature_uuid MEMBER nomenclature_uuid)
    Q_PROPERTY(int menu_price MEMBER menu_price)
    Q_PROPERTY(int price MEMBER price)
    Q_PROPERTY(int min_price MEMBER min_price)
    Q_PROPERTY(int discount_id MEMBER discount_id)
    Q_PROPERTY(QString discount_uuid MEMBER discount_uuid)
    Q_PROPERTY(int discount_amount MEMBER discount_amount)
    Q_PROPERTY(int discount_receipt MEMBER discount_receipt)
    Q_PROPERTY(double quantity MEMBER quantity)
    Q_PROPERTY(int expense_bonus MEMBER expense_bonus)
    Q_PROPERTY(int total MEMBER total)
    Q_PROPERTY(int replenishment_bonus MEMBER replenishment_bonus)
    Q_PROPERTY(int created_by MEMBER created_by)
    Q_PROPERTY(int discount_base_sum MEMBER discount_base_sum)
    Q_PROPERTY(double discount_base_percent MEMBER discount_base_percent)
    Q_PROPERTY(bool in_work MEMBER in_work)
    Q_PROPERTY(bool is_recipe_change MEMBER is_recipe_change)
    Q_PROPERTY(int recipe_id MEMBER recipe_id)
    Q_PROPERTY(int recipe_price MEMBER recipe_price)
    Q_PROPERTY(QString discount_parent_receipt_item_uuid MEMBER discount_parent_receipt_item_uuid)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QString return_uuid MEMBER return_uuid)
    Q_PROPERTY(QString markcode MEMBER markcode)
    Q_PROPERTY(QString rr_status MEMBER rr_status)
    Q_PROPERTY(QString rr_description MEMBER rr_description)
    Q_PROPERTY(QString lmchz_status MEMBER lmchz_status)
    Q_PROPERTY(QString lmchz_description MEMBER lmchz_description)
    Q_PROPERTY(QString oism_status MEMBER oism_status)
    Q_PROPERTY(QString oism_description MEMBER oism_description)
    Q_PROPERTY(QString egais_status MEMBER egais_status)
    Q_PROPERTY(QString egais_description MEMBER egais_description)
    Q_PROPERTY(QString tspiot_status MEMBER tspiot_status)
    Q_PROPERTY(QString tspiot_description MEMBER tspiot_description)
    Q_PROPERTY(QString comment MEMBER comment)
    Q_PROPERTY(QString warehouse_writeoff_reason_uuid MEMBER warehouse_writeoff_reason_uuid)
    Q_PROPERTY(bool is_writeoff MEMBER is_writeoff)
    Q_PROPERTY(qlonglong deleted_at MEMBER deleted_at)
    Q_PROPERTY(double max_discount_percent MEMBER max_discount_percent)
    Q_PROPERTY(QString reward_calc_type MEMBER reward_calc_type)
    Q_PROPERTY(int reward_value MEMBER reward_value)
public:
    int id = 0;
    QString receipt_uuid;
    int menu_id = 0;
    QString nomenclature_uuid;
    int menu_price = 0;
    int price = 0;
    int min_price = 0;
    int discount_id = 0;
    // Not part of sameContent, and not linked to discount_id by the setters: changing one leaves
    // the other as it was.
    QString discount_uuid;
    int discount_amount = 0;
    int discount_receipt = 0;
    // A double, so a line can hold a fraction such as 0.5, while the prices and totals around it
    // are whole numbers.
    double quantity = 0;
    int expense_bonus = 0;
    int total = 0;
    int replenishment_bonus = 0;
    int created_by = 0;
    int discount_base_sum = 0;
    // Keeps fractions such as 12.5, unlike the int field of this name in Receipt.
    double discount_base_percent = 0;
    bool in_work = false;
    bool is_recipe_change = false;
    int recipe_id = 0;
    int recipe_price = 0;
    // Holds the uuid of another item as text; nothing in this class checks that such an item
    // exists or clears the link when it goes.
    QString discount_parent_receipt_item_uuid;
    QString status;
    QString return_uuid;
    QString markcode;
    QString rr_status;
    QString rr_description;
    QString lmchz_status;
    QString lmchz_description;
    QString oism_status;
    QString oism_description;
    QString egais_status;
    QString egais_description;
    QString tspiot_status;
    QString tspiot_description;
    QString comment;
    QString warehouse_writeoff_reason_uuid;
    bool is_writeoff = false;
    qlonglong deleted_at = 0;
    // What the catalogue gave the line when it was priced, kept with it so
    // that its money is a function of the order's records alone (LinePricing):
    // the most discount its menu position allowed (whole percent), and for a
    // reward of an n-plus-one promotion that promotion's rule ("percent" with
    // hundredths of a percent, or "sum" in minor units; empty: no reward).
    double max_discount_percent = 100.0;
    // The unit of reward_value depends on this text. With "percent", 5000 means 50 percent; with
    // "sum" it means 5000 minor units. max_discount_percent uses another scale, where 50 already
    // means 50 percent.
    QString reward_calc_type;
    int reward_value = 0;

    QString tableName() const override;

    // Takes no account of the update time or discount_uuid, so a true result does not mean that
    // the two objects are identical in every field.
    bool sameContent(const ReceiptItem &other) const;

    void setId(int value) { id = value; markChanged("id"); }
    void setReceiptUuid(const QString &value) { receipt_uuid = value; markChanged("receipt_uuid"); }
    void setMenuId(int value) { menu_id = value; markChanged("menu_id"); }
    void setNomenclatureUuid(const QString &value) { nomenclature_uuid = value; markChanged("nomenclature_uuid"); }
    void setMenuPrice(int value) { menu_price = value; markChanged("menu_price"); }
    void setPrice(int value) { price = value; markChanged("price"); }
    void setMinPrice(int value) { min_price = value; markChanged("min_price"); }
    // A line given another discount (or none) is no longer the reward it was.
    void setDiscountId(int value)
    {
        // The old id is still in discount_id here, so the test has to come before the assignment
        // below. With id 7 and a "percent" reward, setting 7 again keeps the reward, while setting
        // 0 or 8 removes it. For the same reason a new reward must be set after the discount id:
        // set before it, the change of id would wipe it out.
        if (value != discount_id && !reward_calc_type.isEmpty()) {
            // Uses the setters, not plain assignment, so that both cleared fields are marked as
            // changed along with discount_id.
            setRewardCalcType(QString());
            setRewardValue(0);
        }
        // Runs even when the id is the same, so the field is marked on every call.
        discount_id = value;
        markChanged("discount_id");
    }
    void setDiscountUuid(const QString &value) { discount_uuid = value; markChanged("discount_uuid"); }
    void setDiscountAmount(int value) { discount_amount = value; markChanged("discount_amount"); }
    void setDiscountReceipt(int value) { discount_receipt = value; markChanged("discount_receipt"); }
    // Leaves total and the discount amounts as they were; the caller has to bring them into line
    // with the new quantity.
    void setQuantity(double value) { quantity = value; markChanged("quantity"); }
    void setExpenseBonus(int value) { expense_bonus = value; markChanged("expense_bonus"); }
    void setTotal(int value) { total = value; markChanged("total"); }
    void setReplenishmentBonus(int value) { replenishment_bonus = value; markChanged("replenishment_bonus"); }
    void setCreatedBy(int value) { created_by = value; markChanged("created_by"); }
    void setDiscountBaseSum(int value) { discount_base_sum = value; markChanged("discount_base_sum"); }
    // Does not check the value against max_discount_percent, so keeping within that limit is up to
    // the caller.
    void setDiscountBasePercent(double value) { discount_base_percent = value; markChanged("discount_base_percent"); }
    void setInWork(bool value) { in_work = value; markChanged("in_work"); }
    void setIsRecipeChange(bool value) { is_recipe_change = value; markChanged("is_recipe_change"); }
    void setRecipeId(int value) { recipe_id = value; markChanged("recipe_id"); }
    void setRecipePrice(int value) { recipe_price = value; markChanged("recipe_price"); }
    void setDiscountParentReceiptItemUuid(const QString &value) { discount_parent_receipt_item_uuid = value; markChanged("discount_parent_receipt_item_uuid"); }
    void setStatus(const QString &value) { status = value; markChanged("status"); }
    void setReturnUuid(const QString &value) { return_uuid = value; markChanged("return_uuid"); }
    void setMarkcode(const QString &value) { markcode = value; markChanged("markcode"); }
    void setRrStatus(const QString &value) { rr_status = value; markChanged("rr_status"); }
    void setRrDescription(const QString &value) { rr_description = value; markChanged("rr_description"); }
    void setLmchzStatus(const QString &value) { lmchz_status = value; markChanged("lmchz_status"); }
    void setLmchzDescription(const QString &value) { lmchz_description = value; markChanged("lmchz_description"); }
    void setOismStatus(const QString &value) { oism_status = value; markChanged("oism_status"); }
    void setOismDescription(const QString &value) { oism_description = value; markChanged("oism_description"); }
    void setEgaisStatus(const QString &value) { egais_status = value; markChanged("egais_status"); }
    void setEgaisDescription(const QString &value) { egais_description = value; markChanged("egais_description"); }
    void setTspiotStatus(const QString &value) { tspiot_status = value; markChanged("tspiot_status"); }
    void setTspiotDescription(const QString &value) { tspiot_description = value; markChanged("tspiot_description"); }
    void setComment(const QString &value) { comment = value; markChanged("comment"); }
    void setWarehouseWriteoffReasonUuid(const QString &value) { warehouse_writeoff_reason_uuid = value; markChanged("warehouse_writeoff_reason_uuid"); }
    // Sets the flag only; the reason in warehouse_writeoff_reason_uuid has its own setter and is
    // neither required nor cleared here.
    void setIsWriteoff(bool value) { is_writeoff = value; markChanged("is_writeoff"); }
    void setDeletedAt(qlonglong value) { deleted_at = value; markChanged("deleted_at"); }
    // Stores the value as given, without limiting it to 0 to 100. An item for which this is never
    // called keeps 100.0, which allows the full discount.
    void setMaxDiscountPercent(double value) { max_discount_percent = value; markChanged("max_discount_percent"); }
    // Does not touch reward_value. When the type changes between "percent" and "sum", the number
    // must be set again too, since the same figure would be read in another unit.
    void setRewardCalcType(const QString &value) { reward_calc_type = value; markChanged("reward_calc_type"); }
    void setRewardValue(int value) { reward_value = value; markChanged("reward_value"); }
};
