#pragma once

#include "appcore/iflow.h"
#include "flows/shift/shiftflowsupport.h"

#include <QJsonArray>

class Shift;

// "close_shift": closes the current general shift with one closing amount per
// legal entity, closes every personal shift still open under it, and makes
// the closed shift the current general shift (an open current personal shift
// is closed in the environment as well). The shifts, the amounts and their
// journal rows are written in one immediate transaction. A missing or already
// closed general shift (as stored) is a failure. Success is [false]; a failure is [message, description].
class CloseGeneralShiftFlow : public IFlow
{
public:
    CloseGeneralShiftFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;

private:
    // Refusals of the rule, of the user list and of the user's rights.
    void checkAllowed() const;
    // The uuid of the stored general shift; refuses when none is stored or it is closed.
    QString openGeneralShiftUuid() const;
    // The open personal shifts of the general shift, then the general shift
    // itself, each stamped with the closing.
    QList<Shift> closedShifts(const QString &generalUuid, int total) const;
    // After the commit: announces the amounts; the closed general shift
    // becomes the environment's, and an open held personal shift is held closed.
    void publishClosed(const QList<Shift> &shifts);

    int userId = 0;
    qint64 closeDate = 0;
    QString comment;
    QJsonArray cashBalance;
    ShiftFlowSupport::CashAmounts amounts; // read before the transaction opens
};
