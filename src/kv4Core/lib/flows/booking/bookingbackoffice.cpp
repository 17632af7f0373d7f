#include "bookingbackoffice.h"

#include "appcore/appenv.h"
#include "entities/order.h"
#include "entities/sync.h"
#include "entities/tablebooking.h"
#include "services/syncdb/isyncdbservice.h"
#include "shared/appexception.h"
#include "shared/logmessage.h"
#include "shared/textexception.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSettings>
#include <QUuid>

namespace BookingBackOffice {

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString bookingTime()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz+00:00"));
}

int orderTimeOffset()
{
    bool ok = false;
    const int offset = QSettings().value(QStringLiteral("back_office/order_time_offset_seconds")).toInt(&ok);
    return ok ? offset : 10800;
}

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
    object.insert(QStringLiteral("created_at"), orderTimeText(order.created_at));
    object.insert(QStringLiteral("updated_at"), orderTimeText(order.updated_at));
    object.insert(QStringLiteral("tableBooking"), bookingJson);
    object.insert(QStringLiteral("type_operation"), operation);
    return object;
}

QJsonObject send(ISyncDBService *service, const QJsonObject &orderObject)
{
    if (!service)
        throw TextException(QCoreApplication::translate("BookingBackOffice", "Нет связи с бэк-офисом"), QString());
    QFuture<QJsonObject> reply = service->httpRequestFuture({{QStringLiteral("orders"), orderObject}});
    reply.waitForFinished();
    return reply.result();
}

void queueCompensation(AppEnv *env, QJsonObject orderObject)
{
    // The replay addresses the order by its uuid, never by the local row id.
    orderObject.remove(QStringLiteral("id"));
    Sync row;
    row.uuid = newUuid();
    row.entity_uuid = orderObject.value(QLatin1String("uuid")).toString();
    row.name = QStringLiteral("orders");
    row.body = orderObject;
    row.is_sync = false;
    row.updated_by = env->user.get().id;
    row.updated_at = QDateTime::currentSecsSinceEpoch();
    const QString operation = orderObject.value(QLatin1String("type_operation")).toString();
    try {
        env->syncModel.insertHttpSyncs({row}).waitForFinished();
        KV_LOG(LogWarning, "BookingBackOffice::queueCompensation",
               "[FLOW][BOOKING] op=compensate status=queued operation=" << operation << " uuid=" << row.entity_uuid);
    } catch (const AppException &e) {
        KV_LOG(LogCritical, "BookingBackOffice::queueCompensation",
               "[FLOW][BOOKING] op=compensate status=error operation=" << operation << " uuid=" << row.entity_uuid
                                                                       << " msg=" << e.text()
                                                                       << " desc=" << e.description());
    }
}

} // namespace BookingBackOffice
