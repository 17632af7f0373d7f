#include "flowselection.h"

#include "appcore/appenv.h"
#include "appcore/iflow.h"
#include "flows/flowtransaction.h"

// The key of the selection for the flow machinery: this file reads it, no
// service or rule does.
struct FlowSelectionKey
{
    static SelectedOrder::Key key() { return {}; }
};

namespace {

QString selectedUuid(const AppEnv &env)
{
    return env.selectedOrder.get(FlowSelectionKey::key()).uuidValue();
}

} // namespace

QString FlowSelection::orderOf(const AppEnv &env, const IFlow &flow, const QString &named)
{
    if (!named.isEmpty() || flow.askedByPeer())
        return named;
    return selectedUuid(env);
}

void FlowSelection::select(AppEnv *env, const IFlow &flow, const Order &order)
{
    if (flow.askedByPeer()) {
        refresh(env, order);
        return;
    }
    FlowTransaction::afterCommit([env, order] { env->selectedOrder.set(order); });
}

void FlowSelection::refresh(AppEnv *env, const Order &order)
{
    FlowTransaction::afterCommit([env, order] {
        if (selectedUuid(*env) == order.uuidValue())
            env->selectedOrder.set(order);
    });
}

void FlowSelection::unselect(AppEnv *env, const QString &orderUuid)
{
    FlowTransaction::afterCommit([env, orderUuid] {
        if (selectedUuid(*env) == orderUuid)
            env->selectedOrder.set(Order());
    });
}
