#include "deletebookingtableflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "entities/order.h"
#include "entities/tablebooking.h"
#include "entities/tablebookingtotable.h"
#include "flows/booking/bookingbackoffice.h"
#include "flows/caughtrun.h"
#include "flows/flowfailure.h"
#include "flows/flowrights.h"
#include "flows/flowtransaction.h"
#include "logic/logicservice.h"
#include "repos/entityrepo.h"
#include "services/syncdb/backsyncdbservice.h"
#include "shared/logmessage.h"
#include "shared/textexception.h"

#include <QCoreApplication>
#include <QDateTime>

KV_REGISTER_FLOW("delete_booking_table_flow", DeleteBookingTableFlow)

namespace {

[[noreturn]] void refuseDelete(const char *description)
{
    refuseTranslated("DeleteBookingTableFlow", "Не удалось удалить бронирование", description);
}

} // namespace

DeleteBookingTableFlow::DeleteBookingTableFlow(AppEnv *env, const AppServices &services, QJsonObject params)
    : IChangeOrder(env, services, std::move(params), QStringLiteral("delete_booking_table_flow")),
      backSyncService(services.backSyncDBService)
{
    bookingUuid = args.value(QLatin1String("uuid")).toString();
}

QFuture<QList<QJSValue>> DeleteBookingTableFlow::run()
{
    return runCaught([this] { body(); },
                     [](const AppException &e) {
                         KV_LOG(LogWarning, "DeleteBookingTableFlow::run::<lambda_1>::operator ()",
                                "[FLOW][DELETEBOOKINGTABLE] status=error msg=" << e.text()
                                                                                << " desc=" << e.description());
                     });
}

QJsonObject DeleteBookingTableFlow::orderDeleteBody(const TableBooking &, const Order &order)
{
    QJsonObject object = order.toJson();
    object.insert(QStringLiteral("type_operation"), QStringLiteral("delete"));
    return {{QStringLiteral("orders"), object}};
}

void DeleteBookingTableFlow::body()
{
    requireFlowRight(userAccessService, QStringLiteral("remove_order"));
    const QString stamp = BookingBackOffice::bookingTime();
    const TableBooking booking = logicService->tableBookingLogic(bookingUuid).tableBooking().result();
    const Order order = logicService->orderLogic(booking.order_uuid).order().result();
    if (booking.uuid.isEmpty())
        refuseDelete("Не найдено бронирование");
    if (order.uuid.isEmpty())
        refuseDelete("Не найден заказ");
    if (!booking.deleted_at.isEmpty())
        refuseDelete("Бронирование уже удалено");
    if (order.deleted_at != 0)
        refuseDelete("Заказ удалён");

    BookingBackOffice::send(backSyncService, orderDeleteBody(booking, order).value(QLatin1String("orders")).toObject());
    try {
        writeDeletion(booking, order, stamp);
    } catch (const AppException &) {
        const QJsonArray links = BookingBackOffice::linksJson(
            logicService->tableBookingLogic(bookingUuid).tableBookingsToTable().result());
        BookingBackOffice::queueCompensation(
            env, BookingBackOffice::orderObject(booking, order, links, QStringLiteral("post")));
        throw;
    }
    postTablesChanged(env, {QStringLiteral("order"), QStringLiteral("table_booking"), QStringLiteral("receipt"),
                            QStringLiteral("receipt_item")});
}

void DeleteBookingTableFlow::writeDeletion(TableBooking booking, Order order, const QString &stamp)
{
    FlowTransaction transaction(env->syncModel);
    booking.setDeletedAt(stamp);
    booking.setUpdatedAt(stamp);
    EntityRepo::insert(booking).waitForFinished();
    QList<TableBookingToTable> links = logicService->tableBookingLogic(bookingUuid).tableBookingsToTable().result();
    for (TableBookingToTable &link : links) {
        link.setDeletedAt(stamp);
        link.setUpdatedAt(stamp);
    }
    if (!links.isEmpty())
        EntityRepo::insert(links).waitForFinished();
    removeOrderReceipts(order.uuid);
    if (order.shift_uuid.isEmpty()) {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        order.setDeletedAt(now);
        order.setUpdatedAt(now);
        EntityRepo::insert(order).waitForFinished();
    }
    transaction.commit();
}
