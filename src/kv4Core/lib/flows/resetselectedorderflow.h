#pragma once

#include "appcore/iflow.h"

// "reset_selected_order": no order is selected at this terminal any more. Works
// at once on the calling thread and always answers [false].
class ResetSelectedOrderFlow : public IFlow
{
public:
    ResetSelectedOrderFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;
};
