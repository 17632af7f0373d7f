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
#include "flows/writeandjournal.h"
#include "logic/logicservice.h"
#include "repos/entityrepo.h"
#include "repos/versionclock.h"
#include "services/syncdb/backsyncdbservice.h"
#include "shared/logmessage.h"
#include "shared/textexception.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>

KV_REGISTER_FLOW("delete_booking_table_flow", DeleteBookingTableFlow)

namespace {

[[noreturn]] void refuseDelete(const char *description)
{
    refuseTranslated("DeleteBookingTableFlow", "Не удалось удалить бронирование", description);
}

} // namespace

DeleteBookingTableFlow::DeleteBookingTableFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IChangeOrder(env, services, std::move(request), QStringLiteral("delete_booking_table_flow")),
      backSyncService(services.backSyncDBService)
{
    bookingUuid = this->request.uuid("uuid");
}

FlowKeys DeleteBookingTableFlow::requestKeys()
{
    return {FlowKey::uuid("uuid", FlowKey::Need::Required)};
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
    // No other call about the order comes between what is read here, the call
    // and the local write.
    const QString orderUuid = logicService->tableBookingLogic(bookingUuid).tableBooking().result().order_uuid;
    const RecordTurn turn =
        BookingBackOffice::takeTurn(orderUuid, "DeleteBookingTableFlow", "Не удалось удалить бронирование");
    Stored stored;
    readCancellable(stored);
    // Decided before the call: an order already opened in the shift stays
    // here, so the back office is asked to delete only an order removed here.
    // An order the back office no longer has counts as deleted there (a retry
    // after a local write that failed, say).
    const bool removesOrder = stored.order.shift_uuid.isEmpty();
    if (removesOrder)
        BookingBackOffice::send(backSyncService,
                                orderDeleteBody(stored.booking, stored.order).value(QLatin1String("orders")).toObject());
    bool keptAfterCall = false;
    try {
        // The time is taken in the new turn, after the call: never earlier than what was stored meanwhile.
        keptAfterCall = writeDeletion(stored, turn, BookingBackOffice::bookingTime(), removesOrder);
    } catch (const AppException &) {
        // The back office deleted the order: while the booking stays live here,
        // it is created there again.
        if (removesOrder)
            BookingBackOffice::replaceCompensation(env, turn, liveOrderObject(stored));
        throw;
    }
    // The order was opened in the shift while the call was out: it stays
    // here, so the back office is given it again, its booking cancelled.
    if (keptAfterCall)
        BookingBackOffice::replaceCompensation(
            env, turn, BookingBackOffice::orderObject(stored.booking, stored.order, {}, QStringLiteral("post")));
    static_cast<void>(env->syncModel.update());
    postTablesChanged(env, {QStringLiteral("order"), QStringLiteral("table_booking"), QStringLiteral("receipt"),
                            QStringLiteral("receipt_item")});
}

void DeleteBookingTableFlow::readCancellable(Stored &stored) const
{
    stored.booking = logicService->tableBookingLogic(bookingUuid).tableBooking().result();
    stored.order = logicService->orderLogic(stored.booking.order_uuid).order().result();
    if (stored.booking.uuid.isEmpty())
        refuseDelete("Не найдено бронирование");
    // Cancelled with its order (a removal, soft or outright): said as such.
    if (!stored.booking.deleted_at.isEmpty())
        refuseDelete("Бронирование уже удалено");
    if (stored.order.uuid.isEmpty())
        refuseDelete("Не найден заказ");
    if (stored.order.deleted_at != 0)
        refuseDelete("Заказ удалён");
}

QJsonObject DeleteBookingTableFlow::liveOrderObject(const Stored &stored) const
{
    if (!stored.isLive())
        return {};
    const QJsonArray links =
        BookingBackOffice::linksJson(logicService->tableBookingLogic(bookingUuid).tableBookingsToTable().result());
    return BookingBackOffice::orderObject(stored.booking, stored.order, links, QStringLiteral("post"));
}

bool DeleteBookingTableFlow::writeDeletion(Stored &stored, const RecordTurn &turn, const QString &stamp, bool removesOrder)
{
    FlowTransaction transaction(env->syncModel);
    // Accepted: what was queued to undo an earlier call is moot.
    if (removesOrder)
        BookingBackOffice::dropCompensations(turn);
    // Read again under the write lock: a booking cancelled meanwhile stays as
    // it is, and an order opened in a shift meanwhile is kept.
    readCancellable(stored);
    TableBooking booking = stored.booking;
    Order order = stored.order;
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
    const bool opened = !order.shift_uuid.isEmpty();
    if (removesOrder && !opened) {
        const qint64 now = VersionClock::now();
        order.setDeletedAt(now);
        // The peers learn of the removal from the journal, as of any other.
        writeAndJournal(env->syncModel, order);
    }
    transaction.commit();
    stored.booking = booking;
    return removesOrder && opened;
}
