/*
 * Puts an empty user into the environment and answers with an already finished future; it reads no
 * request key and opens no transaction.
 */
#include "logoutuserflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"

KV_REGISTER_FLOW("logout_user", LogoutUserFlow)

LogoutUserFlow::LogoutUserFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IFlow(env, services, std::move(request), QStringLiteral("logout_user_flow"))
{
}

FlowKeys LogoutUserFlow::requestKeys()
{
    return {};
}

QFuture<QList<QJSValue>> LogoutUserFlow::run()
{
    env->user.set(User());
    return QtFuture::makeReadyFuture(QList<QJSValue>());
}
