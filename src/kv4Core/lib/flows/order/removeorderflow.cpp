#include "removeorderflow.h"

#include "flows/flowselection.h"
#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "flows/booking/orderbookingremoval.h"
#include "flows/flowguards.h"
#include "flows/transactionalrun.h"
#include "flows/writeandjournal.h"
#include "logic/logicservice.h"
#include "repos/versionclock.h"
#include "services/useraccess/businessaccessservice.h"
#include "shared/logmessage.h"

#include <QCoreApplication>

KV_REGISTER_FLOW("remove_order", RemoveOrderFlow)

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
            OrderBookingRemoval::cancel(env, *logicService, order.uuid);
            FlowSelection::unselect(env, order.uuidValue());
            transaction.commit();
            postTablesChanged(env, {QStringLiteral("order")});
        },
        [](const AppException &e) {
            KV_LOG(LogWarning, "RemoveOrderFlow::run::<lambda_1>::operator ()",
                   "[FLOW][REMOVEORDER] status=error msg=" << e.text() << " desc=" << e.description());
        });
}
