#pragma once

#include "entities/order.h"
#include "entities/tablebooking.h"
#include "shared/recordturn.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class AppEnv;
class ISyncDBService;

// What the booking flows share about the back office's "orders" resource: the
// request bodies, the two time texts, the call itself, and the compensating
// call queued when the back office accepted a call that the local database
// then did not take. An order has at most one compensating call queued, and a
// later call about the order that the back office accepts drops it, so the
// replay never undoes a newer change.
namespace BookingBackOffice {

// A stored booking with its order, as a flow read them.
struct StoredBooking
{
    TableBooking booking;
    Order order;

    // Neither the booking nor its order is deleted.
    bool isLive() const { return booking.deleted_at.isEmpty() && order.deleted_at == 0; }
};

// A new random uuid as text without braces.
QString newUuid();
// The current UTC time on the back office's clock (VersionClock's offset) as
// the booking tables keep it: "yyyy-MM-ddThh:mm:ss.zzz+00:00".
QString bookingTime();
// Seconds taken as UTC, shifted by the order time offset, "yyyy-MM-dd HH:mm:ss"
// without a zone suffix, as the back office reads an order's times.
QString orderTimeText(qint64 seconds);
// The offset of those order times from UTC, in seconds: the setting
// "back_office/order_time_offset_seconds", 10800 when it is not set.
int orderTimeOffset();

// The order object of a request: the order's JSON form with its times as
// order time texts, the booking under "tableBooking" with `links` under
// "tableBookingToTables", and "type_operation".
QJsonObject orderObject(const TableBooking &booking, const Order &order, const QJsonArray &links,
                        const QString &operation);
// The JSON forms of the links, in order.
template <typename Links>
QJsonArray linksJson(const Links &links)
{
    QJsonArray array;
    for (const auto &link : links)
        array.append(link.toJson());
    return array;
}

// Sends {"orders": orderObject} and waits for the answer on the calling pool
// thread, away from its turn of the write order; a refusal, a time-out, no connection, or a request given up on (the
// client or the application going away) leaves as its AppException.
// No transaction may be open on the thread's connection meanwhile.
QJsonObject send(ISyncDBService *service, const QJsonObject &orderObject);

// The order's turn with the back office (see RecordTurn), taken for the whole
// of a flow's call and local write; a refusal [`title`, "Бронирование сейчас
// изменяется"] (translated in `context`) when it stays taken.
RecordTurn takeTurn(const QString &orderUuid, const char *context, const char *title);

// The order a flow writes in its new turn after the back office's answer.
// `sent` is what the flow decided from `before` (the order read before the
// wait) and sent; `now` is the order stored now. Nothing changed meanwhile:
// `sent`, whose version the back office holds. Otherwise the stored order,
// with `sent`'s values only in the fields that nobody changed meanwhile, an
// update time never earlier than the stored one, and every field marked: the
// back office got older values and learns the written ones from the journal.
// Either way the caller writes and journals it.
Order orderAfterWait(const Order &before, const Order &now, const Order &sent);

// Drops the calls queued for the order whose turn the flow holds, on the
// calling thread's connection (inside the caller's transaction): a later call
// made them moot.
void dropCompensations(const RecordTurn &turn);

// Replaces the calls queued in `http_sync` for the replay of the order whose turn the flow holds with
// `orderObject` (only drops them when it is empty), in a transaction of its
// own, and logs it; a failure is logged and not thrown, so that the flow's own
// failure is what its caller sees. The journal's count is read again after.
void replaceCompensation(AppEnv *env, const RecordTurn &turn, QJsonObject orderObject);

} // namespace BookingBackOffice
