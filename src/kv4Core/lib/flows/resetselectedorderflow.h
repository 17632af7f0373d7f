#pragma once

#include "appcore/iflow.h"

// "reset_selected_order": no order is selected at this terminal any more. Works
// at once on the calling thread and always answers [false].
class ResetSelectedOrderFlow : public IFlow
{
public:
    ResetSelectedOrderFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;
};
