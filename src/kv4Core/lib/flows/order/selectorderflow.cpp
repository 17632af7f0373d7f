#include "selectorderflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "flows/flowfailure.h"
#include "logic/logicservice.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "shared/logmessage.h"

#include <QCoreApplication>

KV_REGISTER_FLOW("select_order", SelectOrderFlow)

SelectOrderFlow::SelectOrderFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IFlow(env, services, std::move(request), QStringLiteral("select_order_flow"))
{
    uuid = this->request.uuid("uuid");
}

FlowKeys SelectOrderFlow::requestKeys()
{
    return {FlowKey::uuid("uuid", FlowKey::Need::Required, FlowKey::Names::Order)};
}

QFuture<QList<QJSValue>> SelectOrderFlow::run()
{
    // Read and selected in this flow's turn of the write order: a flow
    // dispatched right after this one finds the order selected. Another
    // terminal's run only finds the order: the selection is this terminal's.
    return AsyncSQLQuery::run([this]() -> QList<QJSValue> {
        try {
            const Order order = logicService->orderLogic(uuid).order().result();
            if (order.uuid.isEmpty())
                return {QJSValue(QCoreApplication::translate("SelectOrderFlow", "Заказ не найден"))};
            if (!askedByPeer())
                env->selectedOrder.set(order);
            return {};
        } catch (const AppException &e) {
            KV_LOG(LogCritical, "SelectOrderFlow::run::<lambda_2>::operator ()",
                   "[FLOW][SELECTORDER] status=error msg=" << e.text() << " desc=" << e.description());
            return failureResult(e);
        }
    });
}
