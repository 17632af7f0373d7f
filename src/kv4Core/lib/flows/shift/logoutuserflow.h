#pragma once

#include "appcore/iflow.h"

// "logout_user": the current user's work at the terminal ends; the shifts,
// the back-office login and the online state stay. Answers the empty list.
class LogoutUserFlow : public IFlow
{
public:
    LogoutUserFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;
};
