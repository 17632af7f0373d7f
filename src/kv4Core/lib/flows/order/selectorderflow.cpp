#include "selectorderflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "flows/flowfailure.h"
#include "logic/logicservice.h"
#include "shared/futurerelay.h"
#include "shared/logmessage.h"

#include <QCoreApplication>

KV_REGISTER_FLOW("select_order", SelectOrderFlow)

SelectOrderFlow::SelectOrderFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("select_order_flow"))
{
    uuid = this->args.value(QLatin1String("uuid")).toString();
}

QFuture<QList<QJSValue>> SelectOrderFlow::run()
{
    // The order is read on the pool: the steps are attached through the relay.
    return FutureRelay::after(logicService->orderLogic(uuid).order(), [this](QFuture<Order> read) {
        return read
            .then(QCoreApplication::instance(),
                  [this](const Order &order) {
                      if (order.uuid.isEmpty())
                          return QList<QJSValue>{
                              QJSValue(QCoreApplication::translate("SelectOrderFlow", "Заказ не найден"))};
                      env->selectedOrder.set(order);
                      return QList<QJSValue>();
                  })
            .onFailed([](const AppException &e) {
                KV_LOG(LogCritical, "SelectOrderFlow::run::<lambda_2>::operator ()",
                       "[FLOW][SELECTORDER] status=error msg=" << e.text() << " desc=" << e.description());
                return failureResult(e);
            });
    });
}
