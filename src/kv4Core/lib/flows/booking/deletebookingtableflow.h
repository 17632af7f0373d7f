#pragma once

#include "flows/booking/bookingbackoffice.h"
#include "flows/ichangeorder.h"

class BackSyncDBService;

// "delete_booking_table_flow": cancels a live booking. Whether the order goes
// too is decided first: an order never opened in a shift is removed, and only
// then is the back office asked to delete it, with no transaction open; an
// order opened in the shift stays and nothing is sent. Then the booking, its
// live links, the order's open receipts without a shift (with their items)
// and the order when it is removed are soft-deleted in one transaction, after
// they have been read and checked again under the write lock. An order the
// back office no longer has counts as deleted there. When the back office
// deleted the order and the local write fails, or the order was opened in the
// shift while the call was out, the order is queued to be created again at
// the back office; a call that the back office accepts drops the one queued
// before it.
class DeleteBookingTableFlow : public IChangeOrder
{
public:
    DeleteBookingTableFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;

    static QJsonObject orderDeleteBody(const TableBooking &booking, const Order &order);

private:
    using Stored = BookingBackOffice::StoredBooking;

    void body();
    // Reads the booking and its order into `stored` and refuses a booking or
    // an order that is missing or already deleted.
    void readCancellable(Stored &stored) const;
    // Writes the cancellation; the order is soft-deleted only when
    // `removesOrder` and it is still without a shift. True when the order was
    // to be removed but is kept, opened meanwhile. `stored` ends with the
    // booking as written.
    bool writeDeletion(Stored &stored, const RecordTurn &turn, const QString &stamp, bool removesOrder);
    // The stored state as an order object that creates it again ("post"),
    // empty when the booking or its order is deleted.
    QJsonObject liveOrderObject(const Stored &stored) const;

    QString bookingUuid;
    BackSyncDBService *backSyncService = nullptr;
};
