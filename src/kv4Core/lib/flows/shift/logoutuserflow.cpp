#include "logoutuserflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"

KV_REGISTER_FLOW("logout_user", LogoutUserFlow)

LogoutUserFlow::LogoutUserFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("logout_user_flow"))
{
}

QFuture<QList<QJSValue>> LogoutUserFlow::run()
{
    env->user.set(User());
    return QtFuture::makeReadyFuture(QList<QJSValue>());
}
