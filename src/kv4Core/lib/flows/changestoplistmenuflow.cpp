#include "changestoplistmenuflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "entities/menu.h"
#include "flows/caughtrun.h"
#include "flows/flowrights.h"
#include "flows/flowtransaction.h"
#include "flows/flowparams.h"
#include "flows/menuflowsupport.h"
#include "shared/logmessage.h"

#include <QDateTime>
#include <QJsonArray>

KV_REGISTER_FLOW("change_stop_list_menu_flow", ChangeStoplistMenuFlow)

ChangeStoplistMenuFlow::ChangeStoplistMenuFlow(AppEnv *env, const AppServices &services, QJsonObject params)
    : IFlow(env, services, std::move(params), QString())
{
    for (const QJsonValue &id : args.value(QLatin1String("menu_ids")).toArray())
        menuIds << FlowParams::wholeValue(id);
    comment = args.value(QLatin1String("comment")).toString();
}

QFuture<QList<QJSValue>> ChangeStoplistMenuFlow::run()
{
    return runCaught(
        [this] {
            requireFlowRight(userAccessService, QStringLiteral("edit_menu"));
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            for (int id : std::as_const(menuIds))
                toggle(id, now);
        },
        [env = env](const AppException &e) {
            MenuFlowSupport::reloadMenuModel(env);
            KV_LOG(LogWarning, "ChangeStoplistMenuFlow::run::<lambda_1>::operator ()",
                   "[FLOW][CHANGESTOPLISTMENU] status=error msg=" << e.text() << " desc=" << e.description());
        });
}

void ChangeStoplistMenuFlow::toggle(int menuId, qint64 now)
{
    FlowTransaction transaction(env->syncModel);
    Menu menu = MenuFlowSupport::storedMenu(*logicService, menuId);
    const bool stop = !menu.is_stopped;
    menu.setIsStopped(stop);
    menu.setStoppedComment(stop ? comment : QStringLiteral(""));
    menu.setStoppedAt(stop ? now : 0);
    menu.setStoppedBy(stop ? env->user.get().id : 0);
    menu.setUpdatedAt(now);
    MenuFlowSupport::saveMenu(env, menu);
    transaction.commit();
    postTablesChanged(env, {QStringLiteral("menu")});
}
