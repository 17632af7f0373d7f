#include "authpincodeflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "entities/shift.h"
#include "flows/flowfailure.h"
#include "logic/logicservice.h"
#include "shared/logmessage.h"

KV_REGISTER_FLOW("auth_pin_code", AuthPinCodeFlow)

AuthPinCodeFlow::AuthPinCodeFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("auth_pincode_flow")),
      code(this->args.value(QLatin1String("code")).toString())
{
}

QFuture<QList<QJSValue>> AuthPinCodeFlow::run()
{
    const User user = env->userModel.userByPin(code);
    if (!user.isValid())
        return QtFuture::makeReadyFuture(QList<QJSValue>{QJSValue(true)});
    env->user.set(user);
    try {
        loadShifts(user.id);
    } catch (const AppException &e) {
        KV_LOG(LogCritical, "AuthPinCodeFlow::run",
               "[FLOW][AUTHPINCODE] status=error msg=" << e.text() << " desc=" << e.description());
        return QtFuture::makeReadyFuture(failureResult(e));
    }
    return QtFuture::makeReadyFuture(QList<QJSValue>{QJSValue(false)});
}

void AuthPinCodeFlow::loadShifts(int userId)
{
    if (env->generalShift.get().uuidValue().isEmpty()) {
        QFuture<Shift> last = logicService->shiftLogicOrCurrent(QString()).lastGeneral();
        const Shift general = last.result();
        if (!general.uuidValue().isEmpty())
            env->generalShift.set(general);
    }
    QFuture<Shift> personal = logicService->shiftLogicOrCurrent(QString()).personalByUserId(userId);
    const Shift shift = personal.result();
    env->personalShift.set(shift.uuidValue().isEmpty() ? Shift() : shift);
}
