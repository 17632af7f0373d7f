/*
 * Flips the stop-list state of a set of menu positions. run() checks the right first, then
 * toggleAll() opens the transaction and calls toggle() for each position, which derives the new
 * state from the stored row. An exception from any position skips the commit and the announcement.
 */
#include "changestoplistmenuflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "entities/menu.h"
#include "flows/caughtrun.h"
#include "flows/flowrights.h"
#include "flows/flowtransaction.h"
#include "flows/menuflowsupport.h"
#include "repos/versionclock.h"
#include "shared/logmessage.h"

#include <QDateTime>

KV_REGISTER_FLOW("change_stop_list_menu_flow", ChangeStoplistMenuFlow)

ChangeStoplistMenuFlow::ChangeStoplistMenuFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IFlow(env, services, std::move(request), QString())
{
    // A position named twice is one change, in the place it was first named.
    for (int id : this->request.ids("menu_ids"))
        if (!menuIds.contains(id))
            menuIds << id;
    comment = this->request.text("comment");
}

FlowKeys ChangeStoplistMenuFlow::requestKeys()
{
    return {FlowKey::ids("menu_ids"), FlowKey::text("comment")};
}

QFuture<QList<QJSValue>> ChangeStoplistMenuFlow::run()
{
    return runCaught(
        [this] {
            requireFlowRight(userAccessService, QStringLiteral("edit_menu"));
            toggleAll();
        },
        [env = env](const AppException &e) {
            MenuFlowSupport::reloadMenuModel(env);
            KV_LOG(LogWarning, "ChangeStoplistMenuFlow::run::<lambda_1>::operator ()",
                   "[FLOW][CHANGESTOPLISTMENU] status=error msg=" << e.text() << " desc=" << e.description());
        });
}

void ChangeStoplistMenuFlow::toggleAll()
{
    // An empty list counts as success: no transaction is opened and nothing is announced.
    if (menuIds.isEmpty())
        return;
    // One time is shared by all positions of the request.
    const qint64 now = VersionClock::now();
    FlowTransaction transaction(env->syncModel);
    for (int id : std::as_const(menuIds))
        toggle(id, now);
    transaction.commit();
    postTablesChanged(env, {QStringLiteral("menu")});
}

void ChangeStoplistMenuFlow::toggle(int menuId, qint64 now)
{
    Menu menu = MenuFlowSupport::storedMenu(*logicService, menuId);
    const bool stop = !menu.is_stopped;
    menu.setIsStopped(stop);
    // The comment belongs to a stop only. With comment "x", a request naming stopped position 3
    // and available position 5 releases 3 with an empty comment and stops 5 with "x".
    menu.setStoppedComment(stop ? comment : QStringLiteral(""));
    menu.setStoppedAt(stop ? now : 0);
    menu.setStoppedBy(stop ? env->user.get().id : 0);
    menu.setUpdatedAt(now);
    MenuFlowSupport::saveMenu(env, menu);
}
