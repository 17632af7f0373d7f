#include "removewarehouseapiflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "flows/caughtrun.h"
#include "flows/flowtransaction.h"
#include "flows/flowturn.h"
#include "flows/warehouseapi/warehousequeue.h"
#include "repos/syncrepo.h"
#include "repos/versionclock.h"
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
                dropOrDelete();
                return;
            }
            WarehouseQueue::queue(env, WarehouseQueue::row(env, uuid, tableName, deletion()));
        },
        [](const AppException &e) {
            KV_LOG(LogWarning, "RemoveWarehouseApiFlow::run::<lambda_1>::operator ()",
                   "[FLOW][REMOVEWAREHOUSEAPI] status=error msg=" << e.text() << " desc=" << e.description());
        });
}

QJsonObject RemoveWarehouseApiFlow::deletion() const
{
    QJsonObject body{{QStringLiteral("type_operation"), QStringLiteral("delete")},
                     {QStringLiteral("id"), id},
                     // On the back office's clock, as this terminal's versions.
                     {QStringLiteral("deleted_at"), QDateTime::currentDateTime()
                                                        .addSecs(VersionClock::offset())
                                                        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}};
    // Without its back-office id the document is addressed by its uuid.
    if (id == 0 && !uuid.isEmpty())
        body.insert(QStringLiteral("uuid"), uuid);
    return body;
}

void RemoveWarehouseApiFlow::dropOrDelete()
{
    // A call about the document on its way ends first: once it has reached the
    // back office, the document is deleted there too.
    const RecordTurn turn = FlowTurn::take(uuid, "RemoveWarehouseApiFlow", "Не удалось удалить документ",
                                           "Документ сейчас отправляется в бэк-офис");
    FlowTransaction transaction(env->syncModel);
    const QFuture<bool> forgotten = SyncRepo::forgetHttpCalls(turn);
    if (forgotten.result())
        WarehouseQueue::queue(env, WarehouseQueue::row(env, uuid, tableName, deletion()));
    transaction.commit();
    // The count follows the calls dropped.
    static_cast<void>(env->syncModel.update());
}
