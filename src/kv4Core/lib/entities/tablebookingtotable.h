/*
 * Links a booking to a table by their uuids, held as Qt properties that the generic V3 operations
 * read and write. Setters request a change mark for the field they store.
 */
#pragma once

#include "entities/syncentityv3.h"

// One table of a booking. Its own uuid property is its id.
class TableBookingToTable : public SyncEntityV3Of<TableBookingToTable>
{
    Q_GADGET
    Q_PROPERTY(QString uuid MEMBER uuid)
    Q_PROPERTY(QString table_booking_uuid MEMBER table_booking_uuid)
    Q_PROPERTY(QString table_uuid MEMBER table_uuid)
    Q_PROPERTY(int created_by MEMBER created_by)
    Q_PROPERTY(QString deleted_at MEMBER deleted_at)
public:
    // Hides the base uuid; base accessors reach this member through its property, so both views of
    // the entity agree.
    QString uuid;
    QString table_booking_uuid;
    QString table_uuid;
    int created_by = 0;
    QString deleted_at;

    QString tableName() const override;

    void setUuid(const QString &value) { uuid = value; markChanged("uuid"); }
    void setTableBookingUuid(const QString &value) { table_booking_uuid = value; markChanged("table_booking_uuid"); }
    void setTableUuid(const QString &value) { table_uuid = value; markChanged("table_uuid"); }
    void setCreatedBy(int value) { created_by = value; markChanged("created_by"); }
    void setDeletedAt(const QString &value) { deleted_at = value; markChanged("deleted_at"); }
};
