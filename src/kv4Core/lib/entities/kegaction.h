/*
 * Describes a keg event through gadget properties, which EntityWalk uses as columns, JSON keys and
 * change bits.
 */
#pragma once

#include "entities/syncentityv2.h"

// One event in the life of a keg: "attach", "detach", "spill" or "sale".
class KegAction : public SyncEntityV2Of<KegAction>
{
    // The order of these lines sets the change bits: id is bit 0, quantity bit 3, deleted_at bit
    // 7. A zero integer is written as NULL, except created_by, whose STORED false keeps the 0.
    Q_GADGET
    Q_PROPERTY(int id MEMBER id)
    Q_PROPERTY(QString keg_uuid MEMBER keg_uuid)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(double quantity MEMBER quantity)
    Q_PROPERTY(QString receipt_item_uuid MEMBER receipt_item_uuid)
    Q_PROPERTY(QString tap_id MEMBER tap_id)
    Q_PROPERTY(int created_by MEMBER created_by STORED false)
    Q_PROPERTY(qlonglong deleted_at MEMBER deleted_at)
public:
    int id = 0;
    QString keg_uuid;
    QString type;
    // In litres, rounded with Keg::toMillilitre so that the actions add up to the keg's used
    // volume.
    double quantity = 0;
    QString receipt_item_uuid;
    QString tap_id;
    int created_by = 0;
    qlonglong deleted_at = 0;

    QString tableName() const override;

    // The text passed to markChanged must equal the property name.
    void setId(int value) { id = value; markChanged("id"); }
    void setKegUuid(const QString &value) { keg_uuid = value; markChanged("keg_uuid"); }
    void setType(const QString &value) { type = value; markChanged("type"); }
    void setQuantity(double value) { quantity = value; markChanged("quantity"); }
    void setReceiptItemUuid(const QString &value) { receipt_item_uuid = value; markChanged("receipt_item_uuid"); }
    void setTapId(const QString &value) { tap_id = value; markChanged("tap_id"); }
    void setCreatedBy(int value) { created_by = value; markChanged("created_by"); }
    void setDeletedAt(qlonglong value) { deleted_at = value; markChanged("deleted_at"); }
};
