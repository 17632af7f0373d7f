/*
 * Describes one money movement through Qt properties, so that the shared sync operations can read
 * and write it without code of its own. The uuid and both base timestamps are kept in the base
 * class. Code that edits a movement goes through the setters, which also record the change in the
 * base's mask.
 */
#pragma once

#include "entities/syncentityv2.h"

// One movement of money within a shift, such as cash put into or taken out of the drawer.
class ShiftTransaction : public SyncEntityV2Of<ShiftTransaction>
{
    // MEMBER properties are written straight into the fields, so a write through the meta-object
    // bypasses the setters and marks nothing.
    Q_GADGET
    Q_PROPERTY(int id MEMBER id)
    Q_PROPERTY(QString shift_uuid MEMBER shift_uuid)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(int finance_category_id MEMBER finance_category_id)
    Q_PROPERTY(bool is_fiscal MEMBER is_fiscal)
    Q_PROPERTY(int amount MEMBER amount STORED false)
    Q_PROPERTY(QString comment MEMBER comment)
    Q_PROPERTY(int legal_entity_id MEMBER legal_entity_id STORED false)
    Q_PROPERTY(int created_by MEMBER created_by STORED false)
    Q_PROPERTY(int payment_type_id MEMBER payment_type_id STORED false)
    Q_PROPERTY(qlonglong processed_at MEMBER processed_at STORED false)
    Q_PROPERTY(qlonglong deleted_at MEMBER deleted_at)
public:
    int id = 0;
    QString shift_uuid;
    QString type;
    int finance_category_id = 0;
    bool is_fiscal = false;
    int amount = 0;
    QString comment;
    int legal_entity_id = 0;
    int created_by = 0;
    int payment_type_id = 0;
    qlonglong processed_at = 0;
    qlonglong deleted_at = 0;

    QString tableName() const override;

    // Renaming a property means renaming it in its Q_PROPERTY line and in this string together, or
    // the setter stops marking it.
    void setId(int value) { id = value; markChanged("id"); }
    void setShiftUuid(const QString &value) { shift_uuid = value; markChanged("shift_uuid"); }
    void setType(const QString &value) { type = value; markChanged("type"); }
    void setFinanceCategoryId(int value) { finance_category_id = value; markChanged("finance_category_id"); }
    void setIsFiscal(bool value) { is_fiscal = value; markChanged("is_fiscal"); }
    // Marks add up: after setAmount(500) and setComment() both properties are marked, and no
    // setter here clears one.
    void setAmount(int value) { amount = value; markChanged("amount"); }
    void setComment(const QString &value) { comment = value; markChanged("comment"); }
    void setLegalEntityId(int value) { legal_entity_id = value; markChanged("legal_entity_id"); }
    void setCreatedBy(int value) { created_by = value; markChanged("created_by"); }
    void setPaymentTypeId(int value) { payment_type_id = value; markChanged("payment_type_id"); }
    void setProcessedAt(qlonglong value) { processed_at = value; markChanged("processed_at"); }
    void setDeletedAt(qlonglong value) { deleted_at = value; markChanged("deleted_at"); }
};
