#include "orderstatusflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "flows/transactionalrun.h"
#include "flows/writeandjournal.h"
#include "logic/logicservice.h"
#include "shared/logmessage.h"
#include "shared/textexception.h"

#include <QCoreApplication>
#include <QDateTime>

KV_REGISTER_FLOW("order_status", OrderStatusFlow)

OrderStatusFlow::OrderStatusFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IFlow(env, services, std::move(request), QString())
{
    uuid = this->request.uuid("uuid");
    statusName = this->request.text("statusName");
    if (this->request.has("expectedStatus"))
        expectedStatus = this->request.text("expectedStatus");
}

FlowKeys OrderStatusFlow::requestKeys()
{
    return {FlowKey::uuid("uuid", FlowKey::Need::Required, FlowKey::Names::Order),
            // A name of the back office's list of order statuses.
            FlowKey::text("statusName", FlowKey::Need::Required),
            FlowKey::text("expectedStatus")};
}

QFuture<QList<QJSValue>> OrderStatusFlow::run()
{
    return runInTransaction(
        env->syncModel,
        [this](FlowTransaction &transaction) {
            const Order loaded = logicService->orderLogic(uuid).order().result();
            // A removed order is no order to move on: nothing is written or journalled.
            if (loaded.uuid.isEmpty() || loaded.deleted_at != 0)
                throw TextException(QCoreApplication::translate("OrderStatusFlow", "Неудалось найти заказ"), QString());
            if (stillAsShown(loaded)) {
                order = loaded;
                order.setStatus(statusName);
                writeAndJournal(env->syncModel, order);
            }
            transaction.commit();
            postRowsChanged(env, QStringLiteral("order"), {uuid});
        },
        [](const AppException &e) {
            KV_LOG(LogCritical, "OrderStatusFlow::run::<lambda_4>::operator ()",
                   "[FLOW][ORDERSTATUS] status=error msg=" << e.text() << " desc=" << e.description());
        });
}

bool OrderStatusFlow::stillAsShown(const Order &stored) const
{
    if (!expectedStatus || stored.status == *expectedStatus)
        return true;
    KV_LOG(LogInfo, "OrderStatusFlow::stillAsShown",
           "[FLOW][ORDERSTATUS] status=skipped uuid=" << uuid << " expected=" << *expectedStatus
                                                      << " stored=" << stored.status << " next=" << statusName);
    return false;
}
