#include "removewarehouseapiflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "flows/caughtrun.h"
#include "flows/warehouseapi/warehousequeue.h"
#include "shared/logmessage.h"

#include <QDateTime>

KV_REGISTER_FLOW("remove_warehouse_api_flow", RemoveWarehouseApiFlow)

RemoveWarehouseApiFlow::RemoveWarehouseApiFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IFlow(env, services, std::move(request), QStringLiteral("remove_warehouse_api_flow"))
{
    id = this->request.id("id");
    uuid = this->request.uuid("uuid");
    tableName = this->request.text("tableName");
}

FlowKeys RemoveWarehouseApiFlow::requestKeys()
{
    return {FlowKey::id("id"), FlowKey::uuid("uuid"), FlowKey::text("tableName")};
}

QFuture<QList<QJSValue>> RemoveWarehouseApiFlow::run()
{
    return runCaught(
        [this] {
            if (id == 0 && !uuid.isEmpty()) {
                env->syncModel.removeHttpEntity(uuid).waitForFinished();
                return;
            }
            const QJsonObject body{
                {QStringLiteral("type_operation"), QStringLiteral("delete")},
                {QStringLiteral("id"), id},
                {QStringLiteral("deleted_at"),
                 QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}};
            WarehouseQueue::queue(env, WarehouseQueue::row(env, uuid, tableName, body));
        },
        [](const AppException &e) {
            KV_LOG(LogWarning, "RemoveWarehouseApiFlow::run::<lambda_1>::operator ()",
                   "[FLOW][REMOVEWAREHOUSEAPI] status=error msg=" << e.text() << " desc=" << e.description());
        });
}
