#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class AppEnv;
class ISyncDBService;
class Order;
class TableBooking;

// What the booking flows share about the back office's "orders" resource: the
// request bodies, the two time texts, the call itself, and the compensating
// call queued when the local write fails after the back office accepted.
namespace BookingBackOffice {

// A new random uuid as text without braces.
QString newUuid();
// The current UTC time as the booking tables keep it: "yyyy-MM-ddThh:mm:ss.zzz+00:00".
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
// thread; a refusal, a time-out or no connection leaves as its AppException.
// No transaction may be open on the thread's connection meanwhile.
QJsonObject send(ISyncDBService *service, const QJsonObject &orderObject);

// Queues `orderObject` in `http_sync` for the replay of the back-office
// synchronisation, outside any transaction, and logs it; a failure to queue
// is logged and not thrown, so that the flow's own failure is what its
// caller sees.
void queueCompensation(AppEnv *env, QJsonObject orderObject);

} // namespace BookingBackOffice
