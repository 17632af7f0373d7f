/*
 * Opens a personal shift under a general one: the request is read into the members, and the
 * transaction body then settles the parent, checks, numbers and inserts the shift. The parent
 * comes before the checks, because the search for an already open shift looks under that parent.
 * The environment's personal shift changes only after the commit, and only for a run of this
 * terminal's own user. A shift opened for someone else, or asked for by a peer, is stored and
 * announced but does not become current here.
 */
#include "openpersonalshiftflow.h"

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
#include <QUuid>

using namespace ShiftFlowSupport;

KV_REGISTER_FLOW("open_personal_shift", OpenPersonalShiftFlow)

namespace {

QString openPersonalTr(const char *text)
{
    return QCoreApplication::translate("OpenPersonalShiftFlow", text);
}

} // namespace

OpenPersonalShiftFlow::OpenPersonalShiftFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IFlow(env, services, std::move(request), QStringLiteral("open_personal_shift_flow"))
{
}

FlowKeys OpenPersonalShiftFlow::requestKeys()
{
    return {FlowKey::id("user_id"), FlowKey::uuid("uuid"), FlowKey::moment("open_date"), FlowKey::id("number"),
            FlowKey::uuid("parent_uuid")};
}

QFuture<QList<QJSValue>> OpenPersonalShiftFlow::run()
{
    return falseOnSuccess(runInTransaction(
        env->syncModel,
        [this] {
            // Defaults to the signed-in user. The same id later decides the rights, the number and
            // whether the shift becomes this terminal's own.
            userId = intParam(request, "user_id", env->user.get().id);
            shiftUuid = textParam(request, "uuid", QUuid::createUuid().toString(QUuid::WithoutBraces));
            number = optionalIntParam(request, "number");
        },
        [this](FlowTransaction &transaction) {
            openDate = timeParam(request, "open_date", VersionClock::now());
            // Without a parent named, the shift opens under the stored general shift.
            parentUuid = textParam(request, "parent_uuid", CurrentRows::generalShift().uuidValue());
            // Needs userId, shiftUuid and parentUuid, all set by now, and throws before anything
            // is inserted.
            checkAllowed();
            // The next number is asked for this user, and is used only when the request names
            // none: with 4 computed and 9 requested, the shift gets 9.
            const int next = logicService->shiftLogicOrCurrent(QString()).nextPersonalShiftNumber(userId).result();
            const Shift shift = newShift(number.value_or(next));
            // Both inserts are awaited, so a failure in either is thrown here and skips the hook,
            // the commit and the announcement.
            env->shiftModel.insert(shift).waitForFinished();
            env->syncModel.insert(shift).waitForFinished();
            // Only this terminal's own user's shift becomes its personal shift.
            if (!askedByPeer() && userId == env->user.get().id)
                FlowTransaction::afterCommit([env = env, shift] { env->personalShift.set(shift); });
            // The hook above has to be registered before this call, which sets it off.
            transaction.commit();
            postTablesChanged(env, {QStringLiteral("shift")});
        },
        [this](const AppException &e) {
            KV_LOG(LogWarning, "OpenPersonalShiftFlow::run::<lambda_1>::operator ()",
                   "[FLOW][OPENPERSONALSHIFT] status=error msg=" << e.text() << " desc=" << e.description());
            // Reloads the list, so that a shift inserted into it before the rollback does not
            // linger there.
            env->shiftModel.update();
        }));
}

// Passing means simply returning; every refusal is thrown and ends the transaction body. The rule
// gets no data about the request, so the user and the parent are judged by the later checks.
void OpenPersonalShiftFlow::checkAllowed() const
{
    const QString title = openPersonalTr("Невозможно открыть личную смену!");
    throwIfRefused(businessAccessService->check(BusinessAccessService::OpenPersonalShift, {}), title);
    // Takes both the signed-in user and the one the shift is for, since a request may open a shift
    // on behalf of another.
    requireRights(*userAccessService, QStringLiteral("open_personal_shift"), env->user.get().id, userId, title);
    requireUuid(shiftUuid, title);
    // The environment learns of a shift opened by another run only after that
    // run's commit; the stored shifts, read inside this transaction, decide.
    if (logicService->shiftLogic(parentUuid).personalByUserId(userId).result().isOpen())
        throw TextException(title, openPersonalTr("Личная смена уже открыта"));
}

// Unlike a general shift, this one gets no opening amount or comment.
Shift OpenPersonalShiftFlow::newShift(int number) const
{
    Shift shift;
    shift.setUuid(shiftUuid);
    // This link places the shift in its general shift, and checkAllowed() searches by the same
    // uuid.
    shift.setParentUuid(parentUuid);
    shift.setNumber(number);
    shift.setType(QStringLiteral("personal"));
    shift.setUserId(userId);
    shift.setCreatedBy(userId);
    shift.setCreatedAt(openDate);
    shift.setUpdatedAt(openDate);
    shift.setClosedAt(0);
    return shift;
}
