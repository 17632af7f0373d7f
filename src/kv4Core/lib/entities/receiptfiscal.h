/*
 * Holds a fiscal registration as public fields with matching Qt properties and setters. The uuid
 * and updated_at that operator== relies on are inherited, not declared here. Each setter stores
 * its value and then reports the field's name to markChanged.
 */
#pragma once

#include "entities/syncentityv2.h"

// The fiscal registration of a receipt or of a manual receipt: document number and fiscal sign,
// receipt number, total and shift number of the fiscal register. Equality is the same uuid and
// update time.
class ReceiptFiscal : public SyncEntityV2Of<ReceiptFiscal>
{
    Q_GADGET
    Q_PROPERTY(int id MEMBER id)
    Q_PROPERTY(QString receipt_uuid MEMBER receipt_uuid)
    Q_PROPERTY(QString receipt_manual_uuid MEMBER receipt_manual_uuid)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(int kkt_doc_number MEMBER kkt_doc_number STORED false)
    Q_PROPERTY(QString kkt_doc_sign MEMBER kkt_doc_sign)
    Q_PROPERTY(int kkt_receipt_number MEMBER kkt_receipt_number STORED false)
    Q_PROPERTY(int kkt_total MEMBER kkt_total STORED false)
    Q_PROPERTY(int kkt_shift_number MEMBER kkt_shift_number STORED false)
public:
    int id = 0;
    // This link and receipt_manual_uuid are independent: setting one does not clear the other, so
    // code that moves a registration from one to the other must reset both.
    QString receipt_uuid;
    QString receipt_manual_uuid;
    QString type;
    // The numeric register fields start at 0, so a record that was never filled in cannot be told
    // from one that really holds 0.
    int kkt_doc_number = 0;
    QString kkt_doc_sign;
    int kkt_receipt_number = 0;
    int kkt_total = 0;
    int kkt_shift_number = 0;

    QString tableName() const override;

    // The register numbers take no part: two copies with the same uuid and update time are equal
    // even if their kkt_total values are 100 and 200.
    bool operator==(const ReceiptFiscal &other) const;

    void setId(int value) { id = value; markChanged("id"); }
    void setReceiptUuid(const QString &value) { receipt_uuid = value; markChanged("receipt_uuid"); }
    void setReceiptManualUuid(const QString &value) { receipt_manual_uuid = value; markChanged("receipt_manual_uuid"); }
    void setType(const QString &value) { type = value; markChanged("type"); }
    void setKktDocNumber(int value) { kkt_doc_number = value; markChanged("kkt_doc_number"); }
    void setKktDocSign(const QString &value) { kkt_doc_sign = value; markChanged("kkt_doc_sign"); }
    void setKktReceiptNumber(int value) { kkt_receipt_number = value; markChanged("kkt_receipt_number"); }
    void setKktTotal(int value) { kkt_total = value; markChanged("kkt_total"); }
    void setKktShiftNumber(int value) { kkt_shift_number = value; markChanged("kkt_shift_number"); }
};
