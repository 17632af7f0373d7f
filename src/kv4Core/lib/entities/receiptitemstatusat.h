/*
 * Holds the preparing and ready times of a receipt item as public members that are also Qt
 * properties. Its setters write the member and then call markChanged with the property's name, a
 * step that direct writes skip.
 */
#pragma once

#include "entities/syncentityv2.h"

// The kitchen times of one receipt item: when it started preparing and when it became ready.
class ReceiptItemStatusAt : public SyncEntityV2Of<ReceiptItemStatusAt>
{
    // STORED false, the flag QMetaProperty::isStored reports, is on preparing_at and created_by
    // but not on ready_at.
    Q_GADGET
    Q_PROPERTY(int id MEMBER id)
    Q_PROPERTY(QString receipt_item_uuid MEMBER receipt_item_uuid)
    Q_PROPERTY(qlonglong preparing_at MEMBER preparing_at STORED false)
    Q_PROPERTY(qlonglong ready_at MEMBER ready_at)
    Q_PROPERTY(qlonglong created_by MEMBER created_by STORED false)
    Q_PROPERTY(qlonglong deleted_at MEMBER deleted_at)
public:
    int id = 0;
    QString receipt_item_uuid;
    // The two times are set apart from each other; nothing here checks that ready_at is not before
    // preparing_at.
    qlonglong preparing_at = 0;
    qlonglong ready_at = 0;
    qlonglong created_by = 0;
    qlonglong deleted_at = 0;

    QString tableName() const override;

    void setId(int value) { id = value; markChanged("id"); }
    void setReceiptItemUuid(const QString &value) { receipt_item_uuid = value; markChanged("receipt_item_uuid"); }
    void setPreparingAt(qlonglong value) { preparing_at = value; markChanged("preparing_at"); }
    void setReadyAt(qlonglong value) { ready_at = value; markChanged("ready_at"); }
    void setCreatedBy(qlonglong value) { created_by = value; markChanged("created_by"); }
    void setDeletedAt(qlonglong value) { deleted_at = value; markChanged("deleted_at"); }
};
