/*
 * Flips the favourite mark of one menu position inside a transaction. The new state is derived
 * from the stored row and not from the request, so sending the same request twice restores the
 * mark to what it was. The table change is announced once the commit is done.
 */
#include "changefavoritemenuflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "entities/menu.h"
#include "flows/flowrights.h"
#include "flows/flowparams.h"
#include "flows/menuflowsupport.h"
#include "flows/transactionalrun.h"
#include "repos/versionclock.h"
#include "shared/logmessage.h"

#include <QDateTime>

KV_REGISTER_FLOW("change_favorite_menu_flow", ChangeFavoriteMenuFlow)

ChangeFavoriteMenuFlow::ChangeFavoriteMenuFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IFlow(env, services, std::move(request), QString())
{
    menuId = this->request.id("menu_id");
}

FlowKeys ChangeFavoriteMenuFlow::requestKeys()
{
    return {FlowKey::id("menu_id", FlowKey::Need::Required)};
}

QFuture<QList<QJSValue>> ChangeFavoriteMenuFlow::run()
{
    return runInTransaction(
        env->syncModel,
        [this](FlowTransaction &transaction) {
            requireFlowRight(userAccessService, QStringLiteral("edit_menu"));
            Menu menu = MenuFlowSupport::storedMenu(*logicService, menuId);
            const qint64 now = VersionClock::now();
            const bool favourite = !menu.is_favorite;
            menu.setIsFavorite(favourite);
            // Time and user describe a current mark only: marking at 500 by user 7 stores 500 and
            // 7, unmarking sets both to 0.
            menu.setFavoriteAt(favourite ? now : 0);
            menu.setFavoriteBy(favourite ? env->user.get().id : 0);
            menu.setUpdatedAt(now);
            MenuFlowSupport::saveMenu(env, menu);
            transaction.commit();
            postTablesChanged(env, {QStringLiteral("menu")});
        },
        [env = env](const AppException &e) {
            // Uses a captured copy of the env pointer, so this handler does not need the flow
            // object.
            MenuFlowSupport::reloadMenuModel(env);
            KV_LOG(LogWarning, "ChangeFavoriteMenuFlow::run::<lambda_1>::operator ()",
                   "[FLOW][CHANGEFAVORITEMENU] status=error msg=" << e.text() << " desc=" << e.description());
        });
}
