/*
 * Cancels an order's booking together with its table links under one shared time stamp, leaving
 * the transaction to the caller.
 */
#include "orderbookingremoval.h"

#include "appcore/appenv.h"
#include "entities/tablebooking.h"
#include "entities/tablebookingtotable.h"
#include "flows/booking/bookingbackoffice.h"
#include "flows/writeandjournal.h"
#include "logic/logicservice.h"

bool OrderBookingRemoval::cancel(AppEnv *env, LogicService &logic, const QString &orderUuid)
{
    TableBooking booking = logic.orderLogic(orderUuid).tableBooking().result();
    // Covers an order without a booking too; false means nothing was written, so an earlier
    // cancellation keeps its time.
    if (booking.uuid.isEmpty() || !booking.deleted_at.isEmpty())
        return false;
    const QString stamp = BookingBackOffice::bookingTime();
    booking.setUpdatedAt(stamp);
    booking.setDeletedAt(stamp);
    writeAndJournal(env->syncModel, booking);
    QList<TableBookingToTable> links = logic.tableBookingLogic(booking.uuid).tableBookingsToTable().result();
    for (TableBookingToTable &link : links) {
        link.setUpdatedAt(stamp);
        link.setDeletedAt(stamp);
    }
    writeAndJournal(env->syncModel, links);
    return true;
}
