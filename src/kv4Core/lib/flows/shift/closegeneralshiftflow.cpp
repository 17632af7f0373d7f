/*
 * Closes the stored general shift together with its personal shifts and records the closing cash
 * amounts. run() reads the request, then checks, builds and writes everything inside one
 * transaction, and publishClosed() updates the environment only after the commit. The members
 * userId, comment, closeDate and amounts are filled in run() before the helpers that read them are
 * called, so that order has to stay. A refusal in a helper is thrown as an exception, which ends
 * the run before the commit.
 */
#include "closegeneralshiftflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "flows/flowguards.h"
#include "flows/shift/shiftflowsupport.h"
#include "flows/transactionalrun.h"
#include "flows/writeandjournal.h"
#include "logic/currentrows.h"
#include "logic/logicservice.h"
#include "repos/versionclock.h"
#include "services/useraccess/businessaccessservice.h"
#include "shared/logmessage.h"
#include "shared/textexception.h"

#include <QCoreApplication>
#include <QDateTime>

using namespace ShiftFlowSupport;

KV_REGISTER_FLOW("close_shift", CloseGeneralShiftFlow)

namespace {

QString closeGeneralTr(const char *text)
{
    return QCoreApplication::translate("CloseGeneralShiftFlow", text);
}

} // namespace

CloseGeneralShiftFlow::CloseGeneralShiftFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IFlow(env, services, std::move(request), QStringLiteral("close_general_shift_flow"))
{
    // The parameter was moved into the base class, so the request is read through this.
    cashBalance = ShiftFlowSupport::cashBalance(this->request);
}

FlowKeys CloseGeneralShiftFlow::requestKeys()
{
    return {ShiftFlowSupport::cashBalanceKey(), FlowKey::id("user_id"), FlowKey::moment("close_date"),
            FlowKey::text("comment")};
}

QFuture<QList<QJSValue>> CloseGeneralShiftFlow::run()
{
    return falseOnSuccess(runInTransaction(
        env->syncModel,
        [this] {
            // Without a "user_id" the close is made for the signed-in user.
            userId = intParam(request, "user_id", env->user.get().id);
            comment = request.text("comment");
        },
        [this](FlowTransaction &transaction) {
            closeDate = timeParam(request, "close_date", VersionClock::now());
            // The shift is not known yet, so the amounts are built with an empty shift uuid;
            // belongTo() ties them to the general shift once its uuid has been read.
            amounts = cashAmounts(cashBalance, QString(), QStringLiteral("closed"),
                                  closeGeneralTr("Невозможно закрыть смену"));
            checkAllowed();
            // Closing on the fiscal registers and reconciling the acquiring
            // terminals have no devices here: not fiscal, nothing to warn of.
            const QString generalUuid = openGeneralShiftUuid();
            belongTo(amounts, generalUuid);
            const QList<Shift> shifts = closedShifts(generalUuid, amounts.total);
            // Both writes are waited for, so a failure in either surfaces here, before the commit.
            env->shiftModel.insert(shifts).waitForFinished();
            env->syncModel.insert(shifts).waitForFinished();
            if (!amounts.rows.isEmpty())
                writeAndJournal(env->syncModel, amounts.rows);
            // Registered before the commit and holding its own copy of the shifts, so the
            // environment does not show a closed shift that was rolled back.
            FlowTransaction::afterCommit([this, shifts] { publishClosed(shifts); });
            transaction.commit();
        },
        [this](const AppException &e) {
            KV_LOG(LogWarning, "CloseGeneralShiftFlow::run::<lambda_1>::operator ()",
                   "[FLOW][CLOSEGENERALSHIFT] status=error msg=" << e.text() << " desc=" << e.description());
            // Shifts placed in the list before the rollback return to their stored state.
            env->shiftModel.update();
        }));
}

QString CloseGeneralShiftFlow::openGeneralShiftUuid() const
{
    // The stored shift decides: a close committed by another run just before
    // this one is already there, while the environment may not show it yet.
    const Shift general = CurrentRows::generalShift();
    const QString title = closeGeneralTr("Невозможно закрыть смену");
    if (general.uuidValue().isEmpty())
        throw TextException(title, closeGeneralTr("Общая смена не найдена"));
    if (!general.isOpen())
        throw TextException(title, closeGeneralTr("Смена закрыта"));
    return general.uuidValue();
}

void CloseGeneralShiftFlow::checkAllowed() const
{
    const QString title = closeGeneralTr("Невозможно закрыть смену");
    // The business rule is asked first, then the user must exist, and only then are rights
    // checked, for both the signed-in user and the user named in the request.
    throwIfRefused(businessAccessService->check(BusinessAccessService::CloseShift, {}), title);
    const User user = env->userModel.userById(userId);
    if (!user.isValid())
        throw TextException(closeGeneralTr("Пользователь не найден"), QString());
    requireRights(*userAccessService, QStringLiteral("close_shift"), env->user.get().id, user.id, title);
}

QList<Shift> CloseGeneralShiftFlow::closedShifts(const QString &generalUuid, int total) const
{
    const ShiftLogic logic = logicService->shiftLogic(generalUuid);
    // result() blocks until the query is done, so the list is complete before it is stamped.
    QList<Shift> shifts = logic.personalShifts().result();
    for (Shift &personal : shifts)
        personal.setClosedAt(closeDate);
    Shift general = logic.shift().result();
    if (!general.isValid())
        throw TextException(closeGeneralTr("Невозможно закрыть смену"), closeGeneralTr("Общая смена не найдена"));
    general.setClosedAt(closeDate);
    general.setUpdatedAt(closeDate);
    general.setIsFiscal(false);
    // The general shift carries the sum over all amounts, while the single amounts go to their own
    // rows.
    general.setClosedAmount(total);
    general.setClosedComment(comment);
    // The general shift must stay last: publishClosed() takes it with shifts.last(). With two
    // personal shifts the list is personal, personal, general.
    shifts << general;
    return shifts;
}

void CloseGeneralShiftFlow::publishClosed(const QList<Shift> &shifts)
{
    postTablesChanged(env, {QStringLiteral("shift_amount")});
    env->generalShift.set(shifts.last());
    // The held personal shift is changed as a copy and set back, with the same moment as the
    // stored rows. One that is absent or closed already is left alone.
    Shift personal = env->personalShift.get();
    if (!personal.isOpen())
        return;
    personal.closed_at = closeDate;
    personal.updated_at = closeDate;
    env->personalShift.set(personal);
}
