/*
 * Holds a manual receipt as public members that double as Qt properties, for access by name
 * through the meta-object. The setters write one member each and then call markChanged with the
 * property's name, while a direct write or a write through the property leaves that call out. The
 * fields are independent of each other, so keeping the amounts consistent is up to the caller.
 */
#pragma once

#include "entities/syncentityv3.h"

// One manual receipt: a receipt of a shift and a legal entity that belongs to no order, with the
// details of a correction and the amounts paid by each means of payment. Times are text.
class ReceiptManual : public SyncEntityV3Of<ReceiptManual>
{
    // Each int property except id has STORED false, which QMetaProperty::isStored reports; the
    // text properties do not have it.
    Q_GADGET
    Q_PROPERTY(int id MEMBER id)
    Q_PROPERTY(QString shift_uuid MEMBER shift_uuid)
    Q_PROPERTY(QString legal_entity_uuid MEMBER legal_entity_uuid)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(QString invoice_uuid MEMBER invoice_uuid)
    Q_PROPERTY(QString taxation MEMBER taxation)
    Q_PROPERTY(QString correction_type MEMBER correction_type)
    Q_PROPERTY(QString correction_base_date MEMBER correction_base_date)
    Q_PROPERTY(int correction_base_number MEMBER correction_base_number STORED false)
    Q_PROPERTY(int cash MEMBER cash STORED false)
    Q_PROPERTY(int cashless MEMBER cashless STORED false)
    Q_PROPERTY(int total MEMBER total STORED false)
    Q_PROPERTY(int other MEMBER other STORED false)
    Q_PROPERTY(int credit MEMBER credit STORED false)
    Q_PROPERTY(int prepay MEMBER prepay STORED false)
    Q_PROPERTY(int created_by MEMBER created_by STORED false)
    Q_PROPERTY(QString deleted_at MEMBER deleted_at)
public:
    int id = 0;
    QString shift_uuid;
    QString legal_entity_uuid;
    QString type;
    QString invoice_uuid;
    QString taxation;
    QString correction_type;
    // The date is kept as text just as it was given; nothing here parses it or checks its form.
    QString correction_base_date;
    int correction_base_number = 0;
    int cash = 0;
    int cashless = 0;
    // No setter derives this from the other amounts: after setCash(300) and setCashless(200) on a
    // new receipt, total is still 0 until setTotal is called.
    int total = 0;
    int other = 0;
    int credit = 0;
    int prepay = 0;
    int created_by = 0;
    // Text, unlike the deleted_at of the SyncEntityV2Of classes here, so its starting value is a
    // null string and not 0.
    QString deleted_at;

    QString tableName() const override;

    void setId(int value) { id = value; markChanged("id"); }
    void setShiftUuid(const QString &value) { shift_uuid = value; markChanged("shift_uuid"); }
    void setLegalEntityUuid(const QString &value) { legal_entity_uuid = value; markChanged("legal_entity_uuid"); }
    void setType(const QString &value) { type = value; markChanged("type"); }
    void setInvoiceUuid(const QString &value) { invoice_uuid = value; markChanged("invoice_uuid"); }
    void setTaxation(const QString &value) { taxation = value; markChanged("taxation"); }
    void setCorrectionType(const QString &value) { correction_type = value; markChanged("correction_type"); }
    void setCorrectionBaseDate(const QString &value) { correction_base_date = value; markChanged("correction_base_date"); }
    void setCorrectionBaseNumber(int value) { correction_base_number = value; markChanged("correction_base_number"); }
    void setCash(int value) { cash = value; markChanged("cash"); }
    void setCashless(int value) { cashless = value; markChanged("cashless"); }
    void setTotal(int value) { total = value; markChanged("total"); }
    void setOther(int value) { other = value; markChanged("other"); }
    void setCredit(int value) { credit = value; markChanged("credit"); }
    void setPrepay(int value) { prepay = value; markChanged("prepay"); }
    void setCreatedBy(int value) { created_by = value; markChanged("created_by"); }
    void setDeletedAt(const QString &value) { deleted_at = value; markChanged("deleted_at"); }
};
