#pragma once

#include "flows/booking/bookingbackoffice.h"
#include "flows/ichangeorder.h"

class BackSyncDBService;

// "delete_booking_table_flow": cancels a live booking. The back office is asked
// to delete the booking's order first, with no transaction open; then the
// booking, its live links, the order's open receipts without a shift (with
// their items) and, when it was never opened in a shift, the order itself are
// soft-deleted in one transaction, after they have been read and checked again
// under the write lock. An order the back office no longer has counts as
// deleted there. When the local write fails, the stored state is queued to be
// created again at the back office; a call that the back office accepts drops
// the one queued before it.
class DeleteBookingTableFlow : public IChangeOrder
{
public:
    DeleteBookingTableFlow(AppEnv *env, const AppServices &services, QJsonObject params);

    QFuture<QList<QJSValue>> run() override;

    static QJsonObject orderDeleteBody(const TableBooking &booking, const Order &order);

private:
    using Stored = BookingBackOffice::StoredBooking;

    void body();
    // Reads the booking and its order into `stored` and refuses a booking or
    // an order that is missing or already deleted.
    void readCancellable(Stored &stored) const;
    void writeDeletion(Stored &stored, const QString &stamp);

    QString bookingUuid;
    BackSyncDBService *backSyncService = nullptr;
};
