/*
 * Holds a receipt as public fields, with a Qt property and a marking setter for each one declared
 * here; the uuid is inherited. Loading or editing code can write a member directly or go through
 * its setter, and only the setter reports the field to markChanged. No setter here recomputes
 * another field, so totals, discounts and flags have to be kept consistent by the caller. A field
 * added here also has to be added to the list in sameContent, or a change in it will go unnoticed
 * there.
 */
#pragma once

#include "entities/syncentityv2.h"

// One receipt of an order: shift, legal entity and taxation, kind, totals and discount, paid,
// fiscal and printed flags. It keeps its own creation and update times (listed twice in the column
// list). Equality is the same uuid and update time; sameContent compares everything but the update
// time.
class Receipt : public SyncEntityV2Of<Receipt>
{
    // Lets the properties be listed and accessed by name on a plain value type. STORED false does
    // not alter how a member behaves; it is a flag that code can query through
    // QMetaProperty::isStored.
    Q_GADGET
    Q_PROPERTY(int id MEMBER id)
    Q_PROPERTY(QString legal_entity_uuid MEMBER legal_entity_uuid)
    Q_PROPERTY(QString taxation MEMBER taxation)
    Q_PROPERTY(QString shift_uuid MEMBER shift_uuid)
    Q_PROPERTY(QString order_uuid MEMBER order_uuid)
    Q_PROPERTY(QString return_uuid MEMBER return_uuid)
    Q_PROPERTY(int total_amount MEMBER total_amount STORED false)
    Q_PROPERTY(int reset_amount MEMBER reset_amount STORED false)
    Q_PROPERTY(int discount_base_sum MEMBER discount_base_sum STORED false)
    Q_PROPERTY(int discount_base_percent MEMBER discount_base_percent STORED false)
    Q_PROPERTY(int discount_amount MEMBER discount_amount STORED false)
    Q_PROPERTY(int discount_id MEMBER discount_id)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(bool is_paid MEMBER is_paid)
    Q_PROPERTY(bool is_fiscal MEMBER is_fiscal)
    Q_PROPERTY(bool is_printed MEMBER is_printed)
    Q_PROPERTY(bool waiting_correction MEMBER waiting_correction)
    Q_PROPERTY(int created_by MEMBER created_by)
    Q_PROPERTY(qlonglong created_at MEMBER created_at)
    Q_PROPERTY(qlonglong closed_at MEMBER closed_at)
    Q_PROPERTY(qlonglong updated_at MEMBER updated_at)
    Q_PROPERTY(qlonglong deleted_at MEMBER deleted_at)
public:
    int id = 0;
    QString legal_entity_uuid;
    QString taxation;
    QString shift_uuid;
    QString order_uuid;
    QString return_uuid;
    int total_amount = 0;
    int reset_amount = 0;
    int discount_base_sum = 0;
    // A whole number here, while ReceiptItem keeps its field of this name as a double; a value of
    // 12.5 assigned to this one would become 12.
    int discount_base_percent = 0;
    int discount_amount = 0;
    int discount_id = 0;
    QString type;
    bool is_paid = false;
    bool is_fiscal = false;
    bool is_printed = false;
    bool waiting_correction = false;
    int created_by = 0;
    // Receipt declares its own times, which hide inherited members of the same names. Inside this
    // class and through a Receipt, created_at and updated_at mean these fields.
    qlonglong created_at = 0;
    qlonglong closed_at = 0;
    qlonglong updated_at = 0;
    qlonglong deleted_at = 0;

    QString tableName() const override;

    // Every field but its own updated_at and the change mask.
    bool sameContent(const Receipt &other) const;
    // Does not look at the amounts or flags, so equality must not be used to decide whether the
    // contents match.
    bool operator==(const Receipt &other) const;

    void setId(int value) { id = value; markChanged("id"); }
    void setLegalEntityUuid(const QString &value) { legal_entity_uuid = value; markChanged("legal_entity_uuid"); }
    void setTaxation(const QString &value) { taxation = value; markChanged("taxation"); }
    void setShiftUuid(const QString &value) { shift_uuid = value; markChanged("shift_uuid"); }
    void setOrderUuid(const QString &value) { order_uuid = value; markChanged("order_uuid"); }
    void setReturnUuid(const QString &value) { return_uuid = value; markChanged("return_uuid"); }
    void setTotalAmount(int value) { total_amount = value; markChanged("total_amount"); }
    void setResetAmount(int value) { reset_amount = value; markChanged("reset_amount"); }
    void setDiscountBaseSum(int value) { discount_base_sum = value; markChanged("discount_base_sum"); }
    void setDiscountBasePercent(int value) { discount_base_percent = value; markChanged("discount_base_percent"); }
    void setDiscountAmount(int value) { discount_amount = value; markChanged("discount_amount"); }
    void setDiscountId(int value) { discount_id = value; markChanged("discount_id"); }
    void setType(const QString &value) { type = value; markChanged("type"); }
    // Changes the paid flag alone; closed_at, is_fiscal and is_printed keep their values.
    void setIsPaid(bool value) { is_paid = value; markChanged("is_paid"); }
    void setIsFiscal(bool value) { is_fiscal = value; markChanged("is_fiscal"); }
    void setIsPrinted(bool value) { is_printed = value; markChanged("is_printed"); }
    void setWaitingCorrection(bool value) { waiting_correction = value; markChanged("waiting_correction"); }
    void setCreatedBy(int value) { created_by = value; markChanged("created_by"); }
    void setCreatedAt(qlonglong value) { created_at = value; markChanged("created_at"); }
    void setClosedAt(qlonglong value) { closed_at = value; markChanged("closed_at"); }
    // Marks updated_at like any other field. This value decides equality between two copies with
    // the same uuid, so changing it on one copy makes the two unequal.
    void setUpdatedAt(qlonglong value) { updated_at = value; markChanged("updated_at"); }
    void setDeletedAt(qlonglong value) { deleted_at = value; markChanged("deleted_at"); }
};
