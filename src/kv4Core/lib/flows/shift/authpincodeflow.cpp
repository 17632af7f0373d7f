/*
 * Checks a PIN code, makes its owner the current user and then brings back that user's shifts. The
 * constructor takes the code out of the request, and run() turns the outcome of the attempt into
 * the answer. Only a matching code reaches the shift queries, and both kinds of exception from
 * them end as a failure answer.
 */
#include "authpincodeflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "flows/flowfailure.h"
#include "flows/shift/usershifts.h"
#include "logic/logicservice.h"
#include "services/useraccess/useraccessservice.h"
#include "shared/logmessage.h"

KV_REGISTER_FLOW("auth_pin_code", AuthPinCodeFlow)

AuthPinCodeFlow::AuthPinCodeFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IFlow(env, services, std::move(request), QStringLiteral("auth_pincode_flow")),
      code(this->request.text("code"))
{
}

FlowKeys AuthPinCodeFlow::requestKeys()
{
    return {FlowKey::text("code")};
}

QFuture<QList<QJSValue>> AuthPinCodeFlow::run()
{
    const PinAttempts::Attempt attempt = userAccessService->pinAttempts().check(env->userModel, code, "auth_pin_code");
    // A refusal carries the wait still left, while [true] below means the code was checked and
    // matched nobody.
    if (attempt.outcome == PinAttempts::Outcome::Refused)
        return QtFuture::makeReadyFuture(failureResult(PinAttempts::refusal(attempt.waitLeftMs)));
    if (attempt.outcome == PinAttempts::Outcome::Wrong)
        return QtFuture::makeReadyFuture(QList<QJSValue>{QJSValue(true)});
    const User user = attempt.user;
    // The user is set before the shift queries run, so env->user keeps this value when one of them
    // fails.
    env->user.set(user);
    try {
        restoreUserShifts(env, *logicService, user.id);
    } catch (const AppException &e) {
        KV_LOG(LogCritical, "AuthPinCodeFlow::run",
               "[FLOW][AUTHPINCODE] status=error msg=" << e.text() << " desc=" << e.description());
        return QtFuture::makeReadyFuture(failureResult(e));
    } catch (const std::exception &e) {
        KV_LOG(LogCritical, "AuthPinCodeFlow::run", "[FLOW][AUTHPINCODE] status=error msg=" << e.what());
        return QtFuture::makeReadyFuture(unexpectedFailure(e));
    }
    return QtFuture::makeReadyFuture(QList<QJSValue>{QJSValue(false)});
}
