#include "removeorderflow.h"

#include "flows/flowselection.h"
#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "entities/tablebooking.h"
#include "entities/tablebookingtotable.h"
#include "flows/flowguards.h"
#include "flows/transactionalrun.h"
#include "flows/writeandjournal.h"
#include "logic/logicservice.h"
#include "repos/versionclock.h"
#include "services/useraccess/businessaccessservice.h"
#include "shared/logmessage.h"

#include <QCoreApplication>
#include <QDateTime>

KV_REGISTER_FLOW("remove_order", RemoveOrderFlow)

namespace {

// The text time of the booking tables: UTC with milliseconds and "+00:00".
QString bookingStamp()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz+00:00"));
}

} // namespace

RemoveOrderFlow::RemoveOrderFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IFlow(env, services, std::move(request), QStringLiteral("remove_order_flow"))
{
    uuid = this->request.uuid("uuid");
}

FlowKeys RemoveOrderFlow::requestKeys()
{
    return {FlowKey::uuid("uuid", FlowKey::Need::Required, FlowKey::Names::Order)};
}

QFuture<QList<QJSValue>> RemoveOrderFlow::run()
{
    return runInTransaction(
        env->syncModel,
        [this](FlowTransaction &transaction) {
            throwIfRefused(businessAccessService->check(BusinessAccessService::RemoveOrder, uuid),
                           QCoreApplication::translate("RemoveOrderFlow", "Невозможно удалить заказ!"));
            const qint64 now = VersionClock::now();
            Order order = existingOrder(*logicService, uuid, "RemoveOrderFlow");
            order.setDeletedAt(now);
            writeAndJournal(env->syncModel, order);
            removeBooking(order.uuid);
            FlowSelection::unselect(env, order.uuidValue());
            transaction.commit();
            postTablesChanged(env, {QStringLiteral("order")});
        },
        [](const AppException &e) {
            KV_LOG(LogWarning, "RemoveOrderFlow::run::<lambda_1>::operator ()",
                   "[FLOW][REMOVEORDER] status=error msg=" << e.text() << " desc=" << e.description());
        });
}

void RemoveOrderFlow::removeBooking(const QString &orderUuid)
{
    TableBooking booking = logicService->orderLogic(orderUuid).tableBooking().result();
    if (booking.uuid.isEmpty())
        return;
    const QString stamp = bookingStamp();
    booking.setUpdatedAt(stamp);
    booking.setDeletedAt(stamp);
    writeAndJournal(env->syncModel, booking);
    QList<TableBookingToTable> links = logicService->tableBookingLogic(booking.uuid).tableBookingsToTable().result();
    for (TableBookingToTable &link : links) {
        link.setUpdatedAt(stamp);
        link.setDeletedAt(stamp);
    }
    writeAndJournal(env->syncModel, links);
}
