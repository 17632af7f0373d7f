#include "flowselection.h"

#include "appcore/appenv.h"
#include "appcore/iflow.h"
#include "flows/flowtransaction.h"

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
        if (env->selectedOrder.get().uuidValue() == order.uuidValue())
            env->selectedOrder.set(order);
    });
}

void FlowSelection::unselect(AppEnv *env, const QString &orderUuid)
{
    FlowTransaction::afterCommit([env, orderUuid] {
        if (env->selectedOrder.get().uuidValue() == orderUuid)
            env->selectedOrder.set(Order());
    });
}
