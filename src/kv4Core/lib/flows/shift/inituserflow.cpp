#include "inituserflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "flows/flowfailure.h"
#include "flows/shift/usershifts.h"
#include "services/env/envrepo.h"
#include "services/env/waiterconfig.h"
#include "services/useraccess/useraccessservice.h"
#include "shared/futurerelay.h"
#include "shared/writeorder/writeorder.h"
#include "shared/logmessage.h"

#include <QJsonDocument>

KV_REGISTER_FLOW("init_user_flow", InitUserFlow)

InitUserFlow::InitUserFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IFlow(env, services, std::move(request), QStringLiteral("init_user_flow")),
      code(this->request.text("code"))
{
}

FlowKeys InitUserFlow::requestKeys()
{
    return {FlowKey::text("code")};
}

QFuture<QList<QJSValue>> InitUserFlow::run()
{
    // The user list is reloaded first. Its last step runs on the model's
    // thread (the main thread): the flow waits for it in its turn (no pool
    // thread waits on that thread), and its body runs in the same turn, so a
    // flow dispatched after it sees the user it set. A clear or a quit ends
    // the wait: the flow is given up on.
    QFuture<void> reloaded = env->userModel.update();
    if (!WriteOrder::onOrderThread()) {
        // Run by hand outside the order (the main thread would wait for
        // itself): the body follows the reload on the pool.
        return FutureRelay::after(reloaded, [this](QFuture<void> done) {
            return done.then(QtFuture::Launch::Async, [this] { return body(); });
        });
    }
    WriteOrder::awaitInTurn(reloaded);
    reloaded.waitForFinished(); // rethrows what the reload threw
    return QtFuture::makeReadyFuture(body());
}

QList<QJSValue> InitUserFlow::body()
{
    try {
        User user;
        if (code.isEmpty()) {
            user = env->userModel.userById(env->waiterConfig.get().user_id);
        } else {
            const PinAttempts::Attempt attempt = userAccessService->pinAttempts().check(env->userModel, code, "init_user_flow");
            if (attempt.outcome == PinAttempts::Outcome::Refused)
                return failureResult(PinAttempts::refusal(attempt.waitLeftMs));
            if (attempt.outcome == PinAttempts::Outcome::Wrong)
                return {QJSValue(true)};
            user = attempt.user;
            bindToTerminal(user);
        }
        env->user.set(user);
        restoreUserShifts(env, *logicService, user.id);
        return {QJSValue(false)};
    } catch (const AppException &e) {
        KV_LOG(LogCritical, "InitUserFlow::run::<lambda_1>::operator ()",
               "[FLOW][INIT] status=error msg=" << e.text() << " desc=" << e.description());
        return failureResult(e);
    }
}

void InitUserFlow::bindToTerminal(const User &user)
{
    const QString stored = ENVRepo::selectENV(WaiterConfig::configKey());
    WaiterConfig config(QJsonDocument::fromJson(stored.toUtf8()).object());
    config.user_id = user.id;
    ENVRepo::insertENV(WaiterConfig::configKey(),
                       QString::fromUtf8(QJsonDocument(config.toJson()).toJson(QJsonDocument::Compact)));
}
