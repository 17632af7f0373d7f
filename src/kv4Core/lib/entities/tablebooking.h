/*
 * Holds a booking's fields as Qt properties for the generic V3 operations, with all times as text.
 * The uuid is declared here as a property, so base code finds it through the meta-object, while
 * created_at and updated_at remain base members. Setters store and mark.
 */
#pragma once

#include "entities/syncentityv3.h"

// One table booking: guests, time span, minimum order, the guest's name and phone. Its own uuid
// property is its id.
class TableBooking : public SyncEntityV3Of<TableBooking>
{
    // Needed for the class to have its own staticMetaObject, which entityMeta() returns; without
    // it the name would resolve to the base's, which lacks these properties.
    Q_GADGET
    Q_PROPERTY(QString uuid MEMBER uuid)
    Q_PROPERTY(QString order_uuid MEMBER order_uuid)
    Q_PROPERTY(int number_guests MEMBER number_guests)
    Q_PROPERTY(QString start_at MEMBER start_at)
    Q_PROPERTY(QString end_at MEMBER end_at)
    Q_PROPERTY(int min_order_amount MEMBER min_order_amount)
    Q_PROPERTY(QString phone_number MEMBER phone_number)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString comment MEMBER comment)
    Q_PROPERTY(int created_by MEMBER created_by)
    Q_PROPERTY(QString deleted_at MEMBER deleted_at)
public:
    // Hides the base member of the same name, which stays unused: uuidValue() and isValid() read
    // this one.
    QString uuid;
    QString order_uuid;
    int number_guests = 0;
    QString start_at;
    QString end_at;
    int min_order_amount = 0;
    QString phone_number;
    QString name;
    QString comment;
    int created_by = 0;
    QString deleted_at;

    QString tableName() const override;

    // Hides the base setUuid(), which writes this same field but requests no mark. changedJson()
    // includes the uuid either way.
    void setUuid(const QString &value) { uuid = value; markChanged("uuid"); }
    void setOrderUuid(const QString &value) { order_uuid = value; markChanged("order_uuid"); }
    void setNumberGuests(int value) { number_guests = value; markChanged("number_guests"); }
    void setStartAt(const QString &value) { start_at = value; markChanged("start_at"); }
    void setEndAt(const QString &value) { end_at = value; markChanged("end_at"); }
    void setMinOrderAmount(int value) { min_order_amount = value; markChanged("min_order_amount"); }
    void setPhoneNumber(const QString &value) { phone_number = value; markChanged("phone_number"); }
    void setName(const QString &value) { name = value; markChanged("name"); }
    void setComment(const QString &value) { comment = value; markChanged("comment"); }
    void setCreatedBy(int value) { created_by = value; markChanged("created_by"); }
    void setDeletedAt(const QString &value) { deleted_at = value; markChanged("deleted_at"); }
};
