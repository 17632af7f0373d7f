/*
 * Holds one amount row as Qt properties for the generic sync operations, with setters that mark
 * what they change. The row's uuid and its creation and update times stay in the base, since no
 * property here claims them.
 */
#pragma once

#include "entities/syncentityv2.h"

// The amount of one legal entity recorded for a shift at its opening ("created") or closing
// ("closed").
class ShiftAmount : public SyncEntityV2Of<ShiftAmount>
{
    Q_GADGET
    Q_PROPERTY(int id MEMBER id)
    Q_PROPERTY(QString shift_uuid MEMBER shift_uuid)
    Q_PROPERTY(int legal_entity_id MEMBER legal_entity_id)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(int amount MEMBER amount STORED false)
    Q_PROPERTY(qlonglong deleted_at MEMBER deleted_at)
public:
    int id = 0;
    QString shift_uuid;
    int legal_entity_id = 0;
    QString type;
    int amount = 0;
    qlonglong deleted_at = 0;

    QString tableName() const override;

    void setId(int value) { id = value; markChanged("id"); }
    void setShiftUuid(const QString &value) { shift_uuid = value; markChanged("shift_uuid"); }
    void setLegalEntityId(int value) { legal_entity_id = value; markChanged("legal_entity_id"); }
    void setType(const QString &value) { type = value; markChanged("type"); }
    // Assigning amount directly stores the value but leaves the change mask as it was.
    void setAmount(int value) { amount = value; markChanged("amount"); }
    void setDeletedAt(qlonglong value) { deleted_at = value; markChanged("deleted_at"); }
};
