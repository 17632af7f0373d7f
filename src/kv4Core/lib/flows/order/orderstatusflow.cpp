#include "orderstatusflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "flows/flowfailure.h"
#include "logic/logicservice.h"
#include "repos/entityrepo.h"
#include "shared/logmessage.h"
#include "shared/textexception.h"

#include <QCoreApplication>
#include <QDateTime>

KV_REGISTER_FLOW("order_status", OrderStatusFlow)

OrderStatusFlow::OrderStatusFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QString())
{
    uuid = this->args.value(QLatin1String("uuid")).toString();
    statusName = this->args.value(QLatin1String("statusName")).toString();
}

QFuture<QList<QJSValue>> OrderStatusFlow::run()
{
    return logicService->orderLogic(uuid)
        .order()
        .then([this](const Order &loaded) {
            if (loaded.uuid.isEmpty())
                throw TextException(QCoreApplication::translate("OrderStatusFlow", "Неудалось найти заказ"), QString());
            order = loaded;
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            order.setStatus(statusName);
            order.setUpdatedAt(now);
            return EntityRepo::insert(order);
        })
        .unwrap()
        .then([this] {
            postTablesChanged(env, {QStringLiteral("order")});
            return env->syncModel.insert(order);
        })
        .unwrap()
        .then([] { return QList<QJSValue>(); })
        .onFailed([](const AppException &e) {
            KV_LOG(LogCritical, "OrderStatusFlow::run::<lambda_4>::operator ()",
                   "[FLOW][ORDERSTATUS] status=error msg=" << e.text() << " desc=" << e.description());
            return failureResult(e);
        });
}
