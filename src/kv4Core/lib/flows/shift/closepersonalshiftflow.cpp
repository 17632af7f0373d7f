/*
 * Closes one personal shift, either the one named in the request or the signed-in user's own.
 * run() settles the closing time and the uuid, lets checkedShift() load and approve the shift,
 * then stamps and writes it in one transaction. The environment is touched only after the commit,
 * and only when it holds that same shift.
 */
#include "closepersonalshiftflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "flows/flowguards.h"
#include "flows/shift/shiftflowsupport.h"
#include "flows/transactionalrun.h"
#include "logic/currentrows.h"
#include "logic/logicservice.h"
#include "repos/versionclock.h"
#include "services/useraccess/businessaccessservice.h"
#include "shared/logmessage.h"
#include "shared/textexception.h"

#include <QCoreApplication>
#include <QDateTime>

using namespace ShiftFlowSupport;

KV_REGISTER_FLOW("close_personal_shift", ClosePersonalShiftFlow)

namespace {

QString closePersonalTr(const char *text)
{
    return QCoreApplication::translate("ClosePersonalShiftFlow", text);
}

} // namespace

ClosePersonalShiftFlow::ClosePersonalShiftFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IFlow(env, services, std::move(request), QStringLiteral("close_personal_shift_flow"))
{
}

FlowKeys ClosePersonalShiftFlow::requestKeys()
{
    return {FlowKey::moment("close_date"), FlowKey::uuid("uuid")};
}

QFuture<QList<QJSValue>> ClosePersonalShiftFlow::run()
{
    return runInTransaction(
        env->syncModel,
        [this](FlowTransaction &transaction) {
            closeDate = timeParam(request, "close_date", VersionClock::now());
            // Without a shift named, the signed-in user's stored personal shift closes.
            shiftUuid = textParam(request, "uuid", CurrentRows::personalShift(env->user.get().id).uuidValue());
            Shift shift = checkedShift();
            // One moment serves as both the change time and the closing time, so the two cannot
            // differ.
            shift.setUpdatedAt(closeDate);
            shift.setClosedAt(closeDate);
            env->shiftModel.insert(shift).waitForFinished();
            env->syncModel.insert(shift).waitForFinished();
            // Another member's shift closed from here leaves the signed-in
            // user's own personal shift in place.
            FlowTransaction::afterCommit([env = env, shift] {
                // Compared when the commit is done, against the shift the environment holds at
                // that time.
                if (env->personalShift.get().uuidValue() == shift.uuidValue())
                    env->personalShift.set(shift);
            });
            transaction.commit();
            // Comes after the commit, so that a reload of the table reads the closed shift.
            postTablesChanged(env, {QStringLiteral("shift")});
        },
        [this](const AppException &e) {
            KV_LOG(LogWarning, "ClosePersonalShiftFlow::run::<lambda_1>::operator ()",
                   "[FLOW][CLOSEPERSONALSHIFT] status=error msg=" << e.text() << " desc=" << e.description());
            // The shift may already be in the model with its closing time when the transaction
            // fails; the reload puts the stored state back.
            env->shiftModel.update();
        });
}

Shift ClosePersonalShiftFlow::checkedShift() const
{
    const QString title = closePersonalTr("Невозможно закрыть личную смену!");
    // The checks go from cheap to specific: the business rule, a usable uuid, the shift itself,
    // then the rights over its owner, whose id is known only once the shift is loaded.
    throwIfRefused(businessAccessService->check(BusinessAccessService::ClosePersonalShift, {}), title);
    requireUuid(shiftUuid, title);
    const Shift shift = logicService->shiftLogic(shiftUuid).shift().result();
    const Shift general = CurrentRows::generalShift();
    // The shift must hang under the general shift that is open now. If general shift B is open, a
    // personal shift whose parent is the earlier A is refused, and so is a general shift's own
    // uuid, because of its type.
    if (!shift.isValid() || shift.type != QLatin1String("personal") || !general.isOpen()
        || shift.parent_uuid != general.uuidValue())
        throw TextException(title, closePersonalTr("Это не личная смена открытой общей смены"));
    // The personal shift right covers closing as well as opening.
    requireRights(*userAccessService, QStringLiteral("open_personal_shift"), env->user.get().id, shift.user_id,
                  title);
    return shift;
}
