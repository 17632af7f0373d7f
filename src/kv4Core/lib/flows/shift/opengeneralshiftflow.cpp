/*
 * Opens a general shift in three steps: the request is read into the members, the transaction body
 * checks and writes, and a hook that runs after the commit changes the environment. The members
 * carry the values between these steps, and checkedUser() and newShift() read them, so they must
 * be filled first. The shift uuid is settled before the amounts are built, because the amounts are
 * made for that uuid. A failure in the body leaves the environment's current shifts as they were.
 */
#include "opengeneralshiftflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "flows/flowguards.h"
#include "flows/shift/shiftflowsupport.h"
#include "flows/transactionalrun.h"
#include "flows/writeandjournal.h"
#include "logic/logicservice.h"
#include "repos/versionclock.h"
#include "services/useraccess/businessaccessservice.h"
#include "shared/logmessage.h"
#include "shared/textexception.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QUuid>

using namespace ShiftFlowSupport;

KV_REGISTER_FLOW("open_shift", OpenGeneralShiftFlow)

namespace {

QString openGeneralTr(const char *text)
{
    return QCoreApplication::translate("OpenGeneralShiftFlow", text);
}

} // namespace

OpenGeneralShiftFlow::OpenGeneralShiftFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IFlow(env, services, std::move(request), QStringLiteral("open_general_shift_flow"))
{
    // Read through this->request because the parameter of the same name has already been moved
    // into the base class.
    cashBalance = ShiftFlowSupport::cashBalance(this->request);
}

FlowKeys OpenGeneralShiftFlow::requestKeys()
{
    return {ShiftFlowSupport::cashBalanceKey(), FlowKey::id("user_id"), FlowKey::uuid("uuid"),
            FlowKey::moment("open_date"), FlowKey::text("comment"), FlowKey::id("number")};
}

QFuture<QList<QJSValue>> OpenGeneralShiftFlow::run()
{
    return falseOnSuccess(runInTransaction(
        env->syncModel,
        [this] {
            // A request that names no user opens the shift for the signed-in one, and one without
            // a uuid gets a fresh one.
            userId = intParam(request, "user_id", env->user.get().id);
            shiftUuid = textParam(request, "uuid", QUuid::createUuid().toString(QUuid::WithoutBraces));
            comment = request.text("comment");
            number = optionalIntParam(request, "number");
        },
        [this](FlowTransaction &transaction) {
            openDate = timeParam(request, "open_date", VersionClock::now());
            amounts =
                cashAmounts(cashBalance, shiftUuid, QStringLiteral("created"), openGeneralTr("Невозможно открыть смену!"));
            // All refusals come before the first insert.
            const User user = checkedUser();
            // The number from the request wins over the computed one: with 8 as the next number, a
            // request naming 5 opens shift 5, and one without a number opens shift 8.
            const int next = logicService->shiftLogicOrCurrent(QString()).nextGeneralShiftNumber().result();
            const Shift shift = newShift(user, number.value_or(next), amounts.total);
            // Waiting on each insert rethrows its failure here, so the commit below is reached
            // only when both have succeeded.
            env->shiftModel.insert(shift).waitForFinished();
            env->syncModel.insert(shift).waitForFinished();
            if (!amounts.rows.isEmpty())
                writeAndJournal(env->syncModel, amounts.rows);
            // Registered before the commit, which sets it off. The shift is captured by value, as
            // the body's own variable is gone once the body ends. The personal shift is cleared
            // because it belonged to the former general shift.
            FlowTransaction::afterCommit([env = env, shift] {
                postTablesChanged(env, {QStringLiteral("shift"), QStringLiteral("shift_amount")});
                env->generalShift.set(shift);
                env->personalShift.set(Shift());
            });
            transaction.commit();
        },
        [this](const AppException &e) {
            KV_LOG(LogWarning, "OpenGeneralShiftFlow::run::<lambda_1>::operator ()",
                   "[FLOW][OPENGENERALSHIFT] status=error msg=" << e.text() << " desc=" << e.description());
            // A shift placed in the list before the rollback leaves it again.
            env->shiftModel.update();
        }));
}

// The order decides which refusal the user sees: the rule, an open stored shift, an unknown user,
// missing rights, and last the uuid.
User OpenGeneralShiftFlow::checkedUser() const
{
    const QString title = openGeneralTr("Невозможно открыть смену!");
    throwIfRefused(businessAccessService->check(BusinessAccessService::OpenShift, {}), title);
    // The environment learns of a shift opened by another run only after that
    // run's commit; the stored shifts, read inside this transaction, decide.
    if (logicService->shiftLogic(QString()).lastGeneral().result().isOpen())
        throw TextException(title, openGeneralTr("Общая смена уже открыта"));
    const User user = env->userModel.userById(userId);
    if (!user.isValid())
        throw TextException(openGeneralTr("Пользователь не найден!"), QString());
    // Two ids go in, the signed-in user's and that of the user the shift is opened for; they
    // differ when the request names somebody else.
    requireRights(*userAccessService, QStringLiteral("open_shift"), env->user.get().id, user.id, title);
    requireUuid(shiftUuid, title);
    return user;
}

Shift OpenGeneralShiftFlow::newShift(const User &user, int number, int total) const
{
    Shift shift;
    shift.setUuid(shiftUuid);
    shift.setParentUuid(QStringLiteral(""));
    shift.setType(QStringLiteral("general"));
    shift.setUserId(user.id);
    shift.setNumber(number);
    shift.setIsFiscal(false);
    // The creator is the staff member the shift is opened for, even when another user is signed
    // in.
    shift.setCreatedBy(user.id);
    shift.setCreatedAt(openDate);
    shift.setUpdatedAt(openDate);
    shift.setClosedAt(0);
    // The total comes from the same cash amounts whose rows are written beside the shift.
    shift.setCreatedAmount(total);
    shift.setCreatedComment(comment);
    return shift;
}
