/*
 * Holds a receipt's payment as public members that are also Qt properties. Changes made through
 * the setters are followed by markChanged with the property's name; direct writes are not.
 */
#pragma once

#include "entities/syncentityv2.h"

// One payment of a receipt: payment type, amount, system uuid and the payment terminal's printout.
// Equality is the same uuid and update time.
class ReceiptPayment : public SyncEntityV2Of<ReceiptPayment>
{
    // Only amount has STORED false here, the flag that QMetaProperty::isStored reports.
    Q_GADGET
    Q_PROPERTY(int id MEMBER id)
    Q_PROPERTY(int payment_type_id MEMBER payment_type_id)
    Q_PROPERTY(QString receipt_uuid MEMBER receipt_uuid)
    Q_PROPERTY(QString system_uuid MEMBER system_uuid)
    Q_PROPERTY(QString slip_text MEMBER slip_text)
    Q_PROPERTY(int amount MEMBER amount STORED false)
    Q_PROPERTY(int created_by MEMBER created_by)
    Q_PROPERTY(qlonglong deleted_at MEMBER deleted_at)
public:
    int id = 0;
    int payment_type_id = 0;
    QString receipt_uuid;
    QString system_uuid;
    QString slip_text;
    int amount = 0;
    int created_by = 0;
    qlonglong deleted_at = 0;

    QString tableName() const override;

    // The other fields are not looked at: two copies with the same uuid and updated_at are equal
    // even if one has an amount of 500 and the other 700. To find a changed amount or slip text,
    // compare those fields themselves.
    bool operator==(const ReceiptPayment &other) const;

    void setId(int value) { id = value; markChanged("id"); }
    void setPaymentTypeId(int value) { payment_type_id = value; markChanged("payment_type_id"); }
    void setReceiptUuid(const QString &value) { receipt_uuid = value; markChanged("receipt_uuid"); }
    void setSystemUuid(const QString &value) { system_uuid = value; markChanged("system_uuid"); }
    void setSlipText(const QString &value) { slip_text = value; markChanged("slip_text"); }
    void setAmount(int value) { amount = value; markChanged("amount"); }
    void setCreatedBy(int value) { created_by = value; markChanged("created_by"); }
    void setDeletedAt(qlonglong value) { deleted_at = value; markChanged("deleted_at"); }
};
