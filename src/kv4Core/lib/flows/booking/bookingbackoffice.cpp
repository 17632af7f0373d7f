/*
 * Builds the order requests that booking flows send to the back office, sends them, and settles
 * the local side afterwards. A flow takes the order's turn, builds the body with orderObject and
 * calls send, which lets other writes run while it waits. Because of that wait, orderAfterWait
 * merges the flow's values with what is stored by then. If the local write fails after an accepted
 * call, replaceCompensation queues a call that brings the back office back in line.
 */
#include "bookingbackoffice.h"

#include "appcore/appenv.h"
#include "entities/order.h"
#include "entities/sync.h"
#include "entities/tablebooking.h"
#include "flows/flowfailure.h"
#include "flows/flowturn.h"
#include "flows/flowtransaction.h"
#include "repos/syncrepo.h"
#include "repos/versionclock.h"
#include "services/syncdb/isyncdbservice.h"
#include "shared/appexception.h"
#include "shared/logmessage.h"
#include "shared/textexception.h"
#include "shared/writeorder/writeorder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSettings>
#include <QUuid>

#include <algorithm>

namespace BookingBackOffice {

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The suffix +00:00 is fixed text and holds only because the value starts from UTC; the clock
// offset corrects the time, not the zone.
QString bookingTime()
{
    // On the back office's clock, as every version this terminal writes.
    return QDateTime::currentDateTimeUtc()
        .addSecs(VersionClock::offset())
        .toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz+00:00"));
}

int orderTimeOffset()
{
    bool ok = false;
    const int offset = QSettings().value(QStringLiteral("back_office/order_time_offset_seconds")).toInt(&ok);
    // ok is false for a missing setting and for text that is not a number, and both give three
    // hours. A stored 0 is a valid offset and is kept.
    return ok ? offset : 10800;
}

// The shift is added to the UTC value itself: with the default offset, 0 seconds gives "1970-01-01
// 03:00:00".
QString orderTimeText(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)
        .addSecs(orderTimeOffset())
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QJsonObject orderObject(const TableBooking &booking, const Order &order, const QJsonArray &links,
                        const QString &operation)
{
    QJsonObject bookingJson = booking.toJson();
    bookingJson.insert(QStringLiteral("tableBookingToTables"), links);
    QJsonObject object = order.toJson();
    // insert replaces a value already under the key, so the request carries these times as text
    // whatever form toJson gave them.
    object.insert(QStringLiteral("created_at"), orderTimeText(order.created_at));
    object.insert(QStringLiteral("updated_at"), orderTimeText(order.updated_at));
    object.insert(QStringLiteral("tableBooking"), bookingJson);
    object.insert(QStringLiteral("type_operation"), operation);
    return object;
}

QJsonObject send(ISyncDBService *service, const QJsonObject &orderObject)
{
    // A missing service is reported in the same words as a lost connection, before a request is
    // made.
    if (!service)
        throw TextException(QCoreApplication::translate("BookingBackOffice", "Нет связи с бэк-офисом"), QString());
    QFuture<QJsonObject> reply = service->httpRequestFuture({{QStringLiteral("orders"), orderObject}});
    // Other writes go on while the back office answers; the caller reads again
    // what it writes on, in its new turn.
    WriteOrder::awaitAway(reply); // a quit gives the call up (its request is aborted too)
    reply.waitForFinished();      // rethrows the failure of the request
    // Given up on without an answer: whether the back office took the call is
    // not known, and the booking is left as it is stored.
    if (reply.isCanceled() || reply.resultCount() == 0)
        throw TextException(QCoreApplication::translate("BookingBackOffice", "Нет связи с бэк-офисом"),
                            QCoreApplication::translate("BookingBackOffice", "Запрос к бэк-офису прерван"));
    return reply.result();
}

RecordTurn takeTurn(const QString &orderUuid, const char *context, const char *title)
{
    return FlowTurn::take(orderUuid, context, title, "Бронирование сейчас изменяется");
}

Order orderAfterWait(const Order &before, const Order &now, const Order &sent)
{
    const QJsonObject was = before.toJson();
    QJsonObject merged = now.toJson();
    // The whole JSON forms are compared, so a change of one field, even of the update time alone,
    // leads to the merge below.
    if (merged == was)
        return sent;
    // Only fields the flow marked as changed are candidates; the others keep their stored values.
    const QJsonObject wanted = sent.changedJson();
    for (auto field = wanted.constBegin(); field != wanted.constEnd(); ++field) {
        // A field that moved during the wait keeps its stored value. With comment "A" before and
        // "B" sent, a stored "A" becomes "B", but a stored "C" stays "C". The update time is left
        // out because it is set separately below.
        if (field.key() == QLatin1String("updated_at") || merged.value(field.key()) != was.value(field.key()))
            continue;
        merged.insert(field.key(), field.value());
    }
    // With the clock at 100 and a stored time of 105 the result is 105, so a clock that lags does
    // not move the order back.
    merged.insert(QStringLiteral("updated_at"),
                  std::max(VersionClock::now(), now.updatedAtValue()));
    Order order;
    order.fromJson(merged);
    order.markAllChanged();
    return order;
}

void dropCompensations(const RecordTurn &turn)
{
    // Waits here, so the old calls are gone before the caller writes on or commits.
    SyncRepo::forgetHttpCalls(turn).waitForFinished();
}

// The body is taken by value because the row id is removed from it. With sync off nothing is
// queued and nothing dropped.
void replaceCompensation(AppEnv *env, const RecordTurn &turn, QJsonObject orderObject)
{
    const QString orderUuid = turn.key();
    if (env->syncModel.isSyncOff())
        return;
    // The replay addresses the order by its uuid, never by the local row id.
    orderObject.remove(QStringLiteral("id"));
    Sync row;
    row.uuid = newUuid();
    row.entity_uuid = orderUuid;
    row.name = QStringLiteral("orders");
    row.body = orderObject;
    row.is_sync = false;
    row.updated_by = env->user.get().id;
    row.updated_at = VersionClock::now();
    // Read before the try block so that both log lines can name it; it is empty when the calls are
    // only dropped.
    const QString operation = orderObject.value(QLatin1String("type_operation")).toString();
    try {
        // Dropping the old calls and queuing the new one share a transaction, so the order does
        // not lose its queued call without getting the replacement.
        FlowTransaction transaction(env->syncModel);
        dropCompensations(turn);
        if (!orderObject.isEmpty())
            env->syncModel.insertHttpSyncs({row}).waitForFinished();
        transaction.commit();
        if (!orderObject.isEmpty())
            KV_LOG(LogWarning, "BookingBackOffice::replaceCompensation",
                   "[FLOW][BOOKING] op=compensate status=queued operation=" << operation << " uuid=" << orderUuid);
    } catch (const AppException &e) {
        KV_LOG(LogCritical, "BookingBackOffice::replaceCompensation",
               "[FLOW][BOOKING] op=compensate status=error operation=" << operation << " uuid=" << orderUuid
                                                                       << " msg=" << e.text()
                                                                       << " desc=" << e.description());
    }
    // Reached after a caught failure as well as after success; the result is deliberately ignored.
    static_cast<void>(env->syncModel.update());
}

} // namespace BookingBackOffice
