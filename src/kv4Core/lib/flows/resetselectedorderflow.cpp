#include "resetselectedorderflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"

KV_REGISTER_FLOW("reset_selected_order", ResetSelectedOrderFlow)

ResetSelectedOrderFlow::ResetSelectedOrderFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IFlow(env, services, std::move(request), QStringLiteral("reset_selected_order"))
{
}

FlowKeys ResetSelectedOrderFlow::requestKeys()
{
    return {};
}

QFuture<QList<QJSValue>> ResetSelectedOrderFlow::run()
{
    // Run in this flow's turn of the write order; another terminal's run leaves
    // this terminal's selection alone.
    if (!askedByPeer())
        env->selectedOrder.set(Order());
    return QtFuture::makeReadyFuture(QList<QJSValue>{QJSValue(false)});
}
